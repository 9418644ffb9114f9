// The compiled lexicon of the sentence splitter (QXSPLIT/LEXICON), loaded
// for load_resources.
#pragma once

#include <memory>
#include <string>

#include "tagger/lexicon/trie_reader.h"

// Loads the compiled trie of the splitter lexicon (token sequences with
// their category texts); a file that cannot be opened, is no compiled trie,
// ends too early or is damaged throws ResourceError with a message naming
// the file.
std::unique_ptr<TTrie<const char*>> load_splitter_trie(const std::string& file);
