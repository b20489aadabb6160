#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace posbench::testing {

// A text of `size` zero bytes, gigabytes of it, that costs next to no memory:
// an anonymous read-only mapping without swap reserve. Its pages are never
// written, so each one read is the system's one shared zero page, and a page
// nobody reads costs nothing at all. A test that needs other bytes makes the
// last pages writable and puts them there.
class ZeroPagesText {
 public:
  explicit ZeroPagesText(std::size_t size)
      : m_pageSize(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
        m_size(size),
        m_mapped((size + m_pageSize - 1) / m_pageSize * m_pageSize) {
    void* map =
        mmap(nullptr, m_mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) std::abort();
    m_base = static_cast<char*>(map);
    // A hint, where the system takes it: huge zero pages make the first
    // pass over the text take 1,024 page faults instead of 524,288 (0.05 s
    // instead of 0.6 s on a Zen 3 guest). Without it the text reads the same.
    madvise(m_base, m_mapped, MADV_HUGEPAGE);
  }
  ~ZeroPagesText() { munmap(m_base, m_mapped); }
  ZeroPagesText(const ZeroPagesText&) = delete;
  ZeroPagesText& operator=(const ZeroPagesText&) = delete;

  std::string_view text() const { return {m_base, m_size}; }

  // Byte `from` (0-based) onwards, made writable to the text's end; only
  // those pages then take memory of their own.
  char* writableFrom(std::size_t from) {
    const std::size_t page = from / m_pageSize * m_pageSize;
    if (mprotect(m_base + page, m_mapped - page, PROT_READ | PROT_WRITE) != 0) std::abort();
    return m_base + from;
  }

 private:
  std::size_t m_pageSize;
  std::size_t m_size;
  std::size_t m_mapped;
  char* m_base = nullptr;
};

}  // namespace posbench::testing
