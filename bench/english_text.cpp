/*
 * Builds repeatable prose for the benchmarks by drawing words at random from a weighted vocabulary
 * and joining them into sentences until the wanted size is reached. The generator starts afresh
 * from one seed in each call and no draw depends on the size, so a shorter text is a prefix of a
 * longer one. The second function takes such prose, shortened to leave room, and puts the
 * substring at its end.
 */
#include "bench/english_text.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace posbench::bench {

namespace {

// The most common English words in order of frequency, drawn by Zipf's law
// (weight 1 / rank).
constexpr std::array<std::string_view, 140> kCommonWords = {
    "the",    "of",     "and",  "to",    "a",      "in",    "is",      "it",   "you",   "that",
    "he",     "was",    "for",  "on",    "are",    "with",  "as",      "his",  "they",  "be",
    "at",     "one",    "have", "this",  "from",   "or",    "had",     "by",   "not",   "word",
    "but",    "what",   "some", "we",    "can",    "out",   "other",   "were", "all",   "there",
    "when",   "up",     "use",  "your",  "how",    "said",  "an",      "each", "she",   "which",
    "do",     "their",  "time", "if",    "will",   "way",   "about",   "many", "then",  "them",
    "write",  "would",  "like", "so",    "these",  "her",   "long",    "make", "thing", "see",
    "him",    "two",    "has",  "look",  "more",   "day",   "could",   "go",   "come",  "did",
    "number", "sound",  "no",   "most",  "people", "my",    "over",    "know", "water", "than",
    "call",   "first",  "who",  "may",   "down",   "side",  "been",    "now",  "find",  "any",
    "new",    "work",   "part", "take",  "get",    "place", "made",    "live", "where", "after",
    "back",   "little", "only", "round", "man",    "year",  "came",    "show", "every", "good",
    "me",     "give",   "our",  "under", "name",   "very",  "through", "just", "form",  "great",
    "think",  "say",    "help", "low",   "line",   "turn",  "cause",   "much", "mean",  "before",
};

// Words with the rare letters, weighted so that q makes about 0.1 % of the
// letters and z about 0.07 %, as in English prose.
constexpr std::array<std::string_view, 10> kRareWords = {
    "quite", "question", "quick", "quiet", "equal", "square", "size", "zero", "prize", "amazing",
};
// The weight of each rare word, not of the ten together: their sum of 0.026 against about 5.52 for
// the common words makes roughly one word in 213 a rare one.
constexpr double kRareWordWeight = 0.0026;

}  // namespace

std::string englishText(std::size_t size) {
  std::vector<std::string_view> vocabulary(kCommonWords.begin(), kCommonWords.end());
  std::vector<double> weights;
  for (std::size_t rank = 0; rank < kCommonWords.size(); ++rank)
    weights.push_back(1.0 / static_cast<double>(rank + 1));
  for (std::string_view word : kRareWords) {
    vocabulary.push_back(word);
    weights.push_back(kRareWordWeight);
  }
  // Adding, dropping or reordering a draw changes all the text after it, and with it the benchmark
  // inputs.
  std::mt19937 random(4096);
  std::discrete_distribution<std::size_t> pickWord(weights.begin(), weights.end());
  std::uniform_int_distribution<int> sentenceLength(6, 18);
  std::uniform_int_distribution<int> percent(0, 99);
  std::string text;
  text.reserve(size + 32);
  while (text.size() < size) {
    const int words = sentenceLength(random);
    for (int i = 0; i < words; ++i) {
      // An index, not a pointer, because the append may move the buffer.
      const std::size_t at = text.size();
      text.append(vocabulary[pickWord(random)]);
      if (i == 0) text[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
      // The last word gets no separator, since the full stop follows it; for the others, values 0
      // to 7 of 100 give a comma.
      if (i + 1 < words) text.append(percent(random) < 8 ? ", " : " ");
    }
    text.append(". ");
  }
  // The last sentence usually overshoots, so the cut may fall inside a word.
  text.resize(size);
  return text;
}

// Needs size >= subStr.size(), as the subtraction is unsigned. With 4096 and "Xanadu", 4090 bytes
// of prose come first and the match starts at offset 4090.
std::string englishEndingIn(std::size_t size, std::string_view subStr) {
  std::string text = englishText(size - subStr.size());
  // An empty subStr is found at 0, so it ends the program too.
  if (text.find(subStr) != std::string::npos) {
    std::fprintf(stderr, "'%.*s' occurs in the English text\n", static_cast<int>(subStr.size()),
                 subStr.data());
    std::exit(1);
  }
  text.append(subStr);
  return text;
}

}  // namespace posbench::bench
