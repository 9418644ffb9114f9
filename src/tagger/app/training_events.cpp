// write_training_events (see training_events.h).
#include "tagger/app/training_events.h"

#include <cstring>
#include <string>

#include "tagger/pos/feature_list.h"
#include "tagger/pos/tagging_context.h"

// Builds each event in a reused string and writes it with one call, so a false return leaves the
// earlier events in the output. The tag is written as the first <f>, ahead of the observation
// features and then the history features.
bool write_training_events(TokenList& tokens, const LexSystem& lex, FILE* out) {
  FeatureList features;
  std::string line;
  for (auto t = tokens.begin(); t != tokens.end(); ++t) {
    const char* tag = t->tag();
    if (!tag) continue;
    features.clear();
    observation_features(t, tokens.end(), lex, features, true);
    const char* previous = nullptr;
    const char* earlier = nullptr;
    if (t != tokens.begin()) {
      auto p = std::prev(t);
      previous = p->tag();
      if (p != tokens.begin()) earlier = std::prev(p)->tag();
    }
    // Has to come before transition_features, which takes the history as this rule leaves it. Both
    // tags are null for the first token.
    clear_terminal_history(previous, earlier);
    transition_features(previous, earlier, t, tokens.end(), features);

    line.assign("<S");
    // The tag '' gives A="''", so its apostrophes do not end the attribute.
    line += std::strchr(tag, '\'') ? " A=\"" : " A='";
    line += tag;
    line += std::strchr(tag, '\'') ? "\">" : "'>";
    line += "<f>";
    line += tag;
    line += "</f> ";
    for (int i = 0; i < features.size(); ++i) {
      line += "<f>";
      line += features[i];
      line += "</f> ";
    }
    line += "</S>\n";
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
  }
  return true;
}
