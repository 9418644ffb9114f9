// One training event of the tagger's learn mode, as a line of text:
//
//   <S A='TAG'><f>TAG</f> <f>feature</f> ... </S>
//
// (A="TAG" when the tag holds an apostrophe).  The first <f> repeats the
// tag and is not a feature of the event.  Feature texts are taken as they
// stand up to the next "</f>".
#pragma once

#include <string>
#include <vector>

// Parses one line (without or with its line feed); false when it is not an
// event.
bool parse_training_event(const std::string& line, std::string& tag, std::vector<std::string>& features);
