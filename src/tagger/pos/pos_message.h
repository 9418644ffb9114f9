// Failure texts of the tagger's construction.  Like the model loaders, the
// tagger raises a constant character string; a text that names a file is
// formatted into one process-wide buffer, which the next failure overwrites.
#pragma once

#include <string>

// The format with every "%s" replaced by the next of the names, in order.
const char* pos_message(const char* format, const std::string& first, const std::string& second = {});
