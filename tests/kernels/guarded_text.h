#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace posbench::testing {

// One writable page (or as many as `bytes` takes) between two PROT_NONE
// pages. A text copied flush against either guard makes a kernel that loads
// one byte before or after it (even into a lane it then ignores) die at once
// with SIGSEGV, under any build.
class GuardedPage {
 public:
  explicit GuardedPage(std::size_t bytes = 1)
      : m_pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        m_size((bytes + m_pageSize - 1) / m_pageSize * m_pageSize) {
    void* map = mmap(nullptr, m_size + 2 * m_pageSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) std::abort();
    m_base = static_cast<char*>(map);
    if (mprotect(m_base, m_pageSize, PROT_NONE) != 0) std::abort();
    if (mprotect(m_base + m_pageSize + m_size, m_pageSize, PROT_NONE) != 0) std::abort();
  }
  ~GuardedPage() { munmap(m_base, m_size + 2 * m_pageSize); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  std::size_t capacity() const { return m_size; }

  // The copy's last byte is the last readable one.
  std::string_view atEnd(std::string_view text) { return copyTo(end() - text.size(), text); }

  // The copy's first byte is the first readable one.
  std::string_view atStart(std::string_view text) { return copyTo(m_base + m_pageSize, text); }

  // One past the last readable byte, for a test that edits a text in place.
  char* end() { return m_base + m_pageSize + m_size; }

 private:
  static std::string_view copyTo(char* at, std::string_view text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }

  std::size_t m_pageSize;
  std::size_t m_size;
  char* m_base = nullptr;
};

}  // namespace posbench::testing
