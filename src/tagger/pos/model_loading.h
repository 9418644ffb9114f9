// Loading the tagger's models and checking that they fit together.
//
// The tagger is never built from models that cannot work as one: each
// function here either returns a usable model or raises a constant text
// that names the file (the program prints it and ends with status 1 before
// it writes any output).
#pragma once

#include <memory>

#include "tagger/models/direct_model.h"
#include "tagger/models/me_model_cache.h"

// A maximum-entropy model (compiled or text) with its cache.  role names the
// model in the messages ("transition", "observation").  Raises when no file
// is given, when it cannot be opened, when it is a direct model, when it is
// damaged or broken, and when it has no keys.
std::unique_ptr<MEmodelCache> load_tagger_model(const char* file, const char* role);

// A compiled direct model; null when no file name is given (null or empty).
// A file that does not start with "DIRECT_MODEL_COOKIE" and its zero byte
// (or cannot be opened) gets "Could not open << t_model_fn" and a line feed
// on the error stream and raises a text naming the file; a failure of the
// loader is raised with its own text.
std::unique_ptr<CompiledDirectModel> load_direct_model(const char* file);

// True when the model's keys are the texts of keys, in the same order.
bool has_keys(const DirectModel& model, const HIVector& keys);
bool has_keys(const MEmodel& model, const HIVector& keys);
