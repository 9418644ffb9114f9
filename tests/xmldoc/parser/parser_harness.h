// Test helpers: run the parser over a document held in memory and describe
// the bits it returns as one line of text per bit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xmldoc/parser/xmlparser.h"

struct ParserRun {
    std::vector<std::string> bits;      // "start a x=1", "pcdata hello", "error <message>", ...
    std::vector<std::string> warnings;  // warning messages in order
    std::string last_error;             // message of the error bit, or ""
    std::string report;                 // ParserPerror's text for the error bit
};

using FlagSettings = std::vector<std::pair<ParserFlag, int>>;

// A parser reading `document` as an external entity named "test.xml".
Parser ParserOnString(const std::string &document, const FlagSettings &flags = {});

// Reads every bit up to eof or error, then frees the parser (and its DTD).
ParserRun RunParser(const std::string &document, const FlagSettings &flags = {});

// One bit as text.
std::string DescribeBit(XBit bit);
