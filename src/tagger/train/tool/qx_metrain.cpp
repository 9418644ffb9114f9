// qx-metrain: trains a maximum-entropy lattice model of the tagger from the
// training events that sentag -learn writes, and writes its text form.
//
//   qx-metrain [options] EVENTS OUTPUT
//
// --kind observation   word features: every feature but the history and "[b]",
//                      with a prior node (the tagger takes probability ratios)
// --kind transition    the history features 1:TAG= and 2:TAG= and their pairs
// --only RE / --skip RE          features kept (repeatable; regular expressions)
// --conjoin RE1 RE2              conjunctions of two features (at most 16 pairs)
// --l2 X --cutoff N --iterations N --threads N --heldout EVENTS --prior-node --quiet
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <regex>
#include <string>
#include <vector>

#include "tagger/train/me_events.h"
#include "tagger/train/me_trainer.h"

namespace {

[[noreturn]] void usage(const char* message) {
  if (message) std::fprintf(stderr, "qx-metrain: %s\n", message);
  std::fputs(
      "usage: qx-metrain [--kind observation|transition] [--only RE] [--skip RE] [--conjoin RE1 RE2]\n"
      "                  [--l2 X] [--cutoff N] [--iterations N] [--threads N] [--heldout EVENTS]\n"
      "                  [--prior-node] [--quiet] EVENTS OUTPUT\n",
      stderr);
  std::exit(2);
}

long number(const char* option, const char* text, long low) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < low) usage((std::string(option) + " needs a number of at least " + std::to_string(low)).c_str());
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  MeTrainingOptions options;
  std::vector<std::regex> only, skip;
  std::string heldout_path;
  bool prior_node = false;
  std::vector<const char*> files;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      auto value = [&]() -> const char* {
        if (i + 1 >= argc) usage(("option " + a + " needs a value").c_str());
        return argv[++i];
      };
      if (a == "--kind") {
        const std::string kind = value();
        if (kind == "observation") {
          skip.emplace_back("^[12]:TAG=");
          skip.emplace_back("^\\[b\\]$");
          prior_node = true;
        } else if (kind == "transition") {
          only.emplace_back("^[12]:TAG=");
          options.conjunctions.emplace_back(std::regex("^1:TAG="), std::regex("^2:TAG="));
        } else {
          usage("--kind is observation or transition");
        }
      } else if (a == "--only") {
        only.emplace_back(value());
      } else if (a == "--skip") {
        skip.emplace_back(value());
      } else if (a == "--conjoin") {
        std::regex first(value());
        std::regex second(value());
        if (options.conjunctions.size() >= kMaxConjunctions) usage("at most 16 --conjoin pairs");
        options.conjunctions.emplace_back(first, second);
      } else if (a == "--l2") {
        char* end = nullptr;
        const char* v = value();
        options.l2 = std::strtod(v, &end);
        if (end == v || *end || options.l2 < 0) usage("--l2 needs a number of at least 0");
      } else if (a == "--cutoff") {
        options.cutoff = static_cast<int>(number("--cutoff", value(), 1));
      } else if (a == "--iterations") {
        options.iterations = static_cast<int>(number("--iterations", value(), 1));
      } else if (a == "--threads") {
        options.threads = static_cast<int>(number("--threads", value(), 1));
      } else if (a == "--heldout") {
        heldout_path = value();
      } else if (a == "--prior-node") {
        prior_node = true;
      } else if (a == "--quiet") {
        options.quiet = true;
      } else if (!a.empty() && a[0] == '-') {
        usage(("unknown option " + a).c_str());
      } else {
        files.push_back(argv[i]);
      }
    }
  } catch (const std::regex_error& e) {
    usage((std::string("bad regular expression: ") + e.what()).c_str());
  }
  if (files.size() != 2) usage("give the event file and the output file");

  auto keep = [&](const std::string& f) {
    for (const auto& r : skip) {
      if (std::regex_search(f, r)) return false;
    }
    if (only.empty()) return true;
    for (const auto& r : only) {
      if (std::regex_search(f, r)) return true;
    }
    return false;
  };
  try {
    NameTable tags_seen, features;
    EventSet train = read_events(files[0], tags_seen, features, keep);
    if (train.size() == 0) throw std::runtime_error(std::string("no events in ") + files[0]);
    // Tags in byte order, so that every model of one corpus has the same keys.
    std::vector<std::string> names;
    for (int t = 0; t < tags_seen.size(); ++t) names.push_back(tags_seen.name(t));
    std::sort(names.begin(), names.end());
    NameTable tags;
    for (const auto& n : names) tags.intern(n);
    for (int& t : train.tag) t = tags.find(tags_seen.name(t));
    EventSet heldout;
    if (!heldout_path.empty()) {
      NameTable heldout_tags = tags;
      heldout = read_events(heldout_path, heldout_tags, features, keep, false);
    }
    if (!options.quiet) {
      std::fprintf(stderr, "qx-metrain: %d events, %d tags, %d features from %s\n", train.size(), tags.size(),
                   features.size(), files[0]);
    }
    MeTrainer trainer(train, tags, features, options);
    if (!options.quiet) std::fprintf(stderr, "qx-metrain: %d nodes\n", trainer.node_count());
    trainer.train(heldout);
    trainer.write_text_model(files[1], prior_node);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qx-metrain: %s\n", e.what());
    return 1;
  }
  return 0;
}
