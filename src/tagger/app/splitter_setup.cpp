// Loading the splitter lexicon and building the splitter on it (see
// splitter_setup.h).
#include "tagger/app/splitter_setup.h"

#include "tagger/app/resources.h"
#include "tagger/lexicon/trie_file.h"

std::unique_ptr<TTrie<const char*>> load_splitter_trie(const std::string& file) {
  compiled_trie::Image image;
  try {
    image = compiled_trie::load(file);
  } catch (const compiled_trie::Error& e) {
    // The loader's own texts name the file, except the short read.
    if (e.kind() == compiled_trie::Error::Kind::Truncated)
      throw ResourceError(file + ": error during fread (the compiled trie ends too early)\n",
                          kExitConfig);
    throw ResourceError(e.what(), kExitConfig);
  }
  // The category texts stay in the reader's value area for the trie's life.
  return std::make_unique<TTrieReader<const char*>>(std::move(image),
                                                    [](const char* text) { return text; });
}
