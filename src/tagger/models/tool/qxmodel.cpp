// qxmodel: builds, dumps and queries the tagger's statistical models.
//
//   qxmodel compile TEXT_MODEL OUTPUT
//       a text maximum-entropy model into its compiled form
//   qxmodel train JOB_FILE EVENT_FILE OUTPUT [-threshold N] [-per-key]
//       a direct model from its job file and learn-mode training events
//   qxmodel convert ME_MODEL OUTPUT [-ratios]
//       a direct model from a maximum-entropy model
//   qxmodel dump MODEL
//       a maximum-entropy model in the text form, or a direct model as
//       KEYS / FEATURE / CONFIG lines
//   qxmodel query MODEL [-depth N] FEATURE...
//       the answers of the model for a context, one key and value a line
//
// Models are loaded completely before any output is opened or written, so a
// model fault never leaves a half-written output behind.  A file without a
// model cookie must be a text model with its KEYS= and Z= records and at
// least one node (me_text_file.cpp); anything else is refused, status 1.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "patterns/utils.h"
#include "tagger/models/direct_model.h"
#include "tagger/models/me_model.h"
#include "tagger/models/training_event.h"
#include "xmldoc/std/qx-safe.h"

namespace {

constexpr const char* kDirectCookie = "DIRECT_MODEL_COOKIE";

int usage() {
  std::fputs(
      "usage: qxmodel compile TEXT_MODEL OUTPUT\n"
      "       qxmodel train JOB_FILE EVENT_FILE OUTPUT [-threshold N] [-per-key]\n"
      "       qxmodel convert ME_MODEL OUTPUT [-ratios]\n"
      "       qxmodel dump MODEL\n"
      "       qxmodel query MODEL [-depth N] FEATURE...\n",
      stderr);
  return 2;
}

int fail(const char* text) {
  std::fputs(text, stderr);
  return 1;
}

// A whole decimal number from least to most.
bool parse_int(const char* text, int* out, long least, long most) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end || errno == ERANGE || v < least || v > most) return false;
  *out = static_cast<int>(v);
  return true;
}

bool readable(const char* file) {
  FILE* f = std::fopen(file, "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// A maximum-entropy model, text or compiled; null after a message.
std::unique_ptr<MEmodel> load_me(const char* file) {
  if (!readable(file)) {
    std::fprintf(stderr, "qxmodel: cannot open %s\n", file);
    return nullptr;
  }
  return std::make_unique<MEmodel>(file);
}

// Each key of the model with its value, under a title line.
template <class Model>
void print_vector(const char* title, const float* v, const Model& model) {
  std::printf("%s\n", title);
  for (int k = 0; k < model.key_count(); ++k) std::printf("%s %.9g\n", model.key(k), static_cast<double>(v[k]));
}

int compile(const char* input, const char* output) {
  auto model = load_me(input);
  if (!model) return 1;
  model->save_compiled(output);
  return 0;
}

int train(int argc, char** argv) {
  if (argc < 5) return usage();
  int threshold = 1;
  bool per_key = false;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "-per-key") == 0) {
      per_key = true;
    } else if (std::strcmp(argv[i], "-threshold") == 0 && i + 1 < argc &&
               parse_int(argv[i + 1], &threshold, 0, 1000000000L)) {
      ++i;
    } else {
      return usage();
    }
  }
  TrainingDirectModel model(argv[2]);
  FILE* events = std::fopen(argv[3], "r");
  if (!events) {
    std::fprintf(stderr, "qxmodel: cannot open %s\n", argv[3]);
    return 1;
  }
  std::string line, tag;
  std::vector<std::string> features;
  IVector list;
  long number = 0;
  int c;
  bool more = true;
  while (more) {
    line.clear();
    while ((c = std::fgetc(events)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    more = c != EOF;
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (!parse_training_event(line, tag, features)) {
      std::fprintf(stderr, "qxmodel: line %ld of %s is not a training event\n", number, argv[3]);
      continue;
    }
    list.clear();
    for (const std::string& f : features) list.add(f.c_str());
    model.add_event(list, tag.c_str());
  }
  std::fclose(events);
  if (model.configurations()->count == 0) {
    std::fprintf(stderr, "qxmodel: no event of %s was counted\n", argv[3]);
    return 1;
  }
  model.prune_and_normalise(threshold, per_key);
  model.save(argv[4]);
  return 0;
}

int convert(int argc, char** argv) {
  if (argc < 4 || argc > 5) return usage();
  bool ratios = false;
  if (argc == 5) {
    if (std::strcmp(argv[4], "-ratios") != 0) return usage();
    ratios = true;
  }
  auto me = load_me(argv[2]);
  if (!me) return 1;
  DirectModel model(*me, ratios);
  model.save(argv[3]);
  return 0;
}

int dump_direct(const char* file) {
  CompiledDirectModel model(file, true);
  std::printf("KEYS");
  for (int k = 0; k < model.key_count(); ++k) std::printf(" %s", model.key(k));
  std::printf("\n");
  HashStruct* features = model.features();
  for (HashList* e = NextHashEntry(features, nullptr); e; e = NextHashEntry(features, e)) std::printf("FEATURE %s\n", e->word);
  HashStruct* configurations = model.configurations();
  for (HashList* e = NextHashEntry(configurations, nullptr); e; e = NextHashEntry(configurations, e)) {
    const float* v = static_cast<const float*>(e->val);
    std::printf("CONFIG %s", e->word);
    for (int k = 0; k < model.key_count(); ++k) std::printf(" %.9g", static_cast<double>(v[k]));
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int dump(const char* file) {
  if (is_cookie_file(file, kDirectCookie)) return dump_direct(file);
  auto model = load_me(file);
  if (!model) return 1;
  return model->write_text(stdout) ? 0 : 1;
}

int query(int argc, char** argv) {
  if (argc < 3) return usage();
  int depth = -1;
  int first = 3;
  if (argc >= 5 && std::strcmp(argv[3], "-depth") == 0) {
    if (!parse_int(argv[4], &depth, -1, 1000000000L)) return usage();
    first = 5;
  }
  IVector features;
  for (int i = first; i < argc; ++i) features.add(argv[i]);

  if (is_cookie_file(argv[2], kDirectCookie)) {
    CompiledDirectModel model(argv[2], true);
    const float* v = model.lookup(features);
    if (!v) {
      std::printf("lookup none\n");
    } else {
      print_vector("lookup", v, model);
    }
    return 0;
  }
  auto model = load_me(argv[2]);
  if (!model) return 1;
  print_vector("probabilities", model->probabilities(features, depth), *model);
  const int count = model->context_count();
  print_vector("probability_ratios", model->probability_ratios(features, depth), *model);
  std::printf("context_count %d\n", count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QXSTD_errthresh = 100;  // library errors (a bad obligatory pattern) are reported, not fatal
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "compile" && argc == 4) return compile(argv[2], argv[3]);
    if (command == "train") return train(argc, argv);
    if (command == "convert") return convert(argc, argv);
    if (command == "dump" && argc == 3) return dump(argv[2]);
    if (command == "query") return query(argc, argv);
  } catch (const char* text) {
    return fail(text);
  }
  return usage();
}
