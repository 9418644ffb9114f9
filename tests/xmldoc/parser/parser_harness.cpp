// Test helpers for the parser tests (see parser_harness.h).
#include "parser_harness.h"

#include <cstring>
#include <memory>

#include "xmldoc/parser/stdio16.h"

namespace {

// Stays null unless RunParser is collecting, so a warning raised by a parser that a test drives
// itself is dropped.
std::vector<std::string> *current_warnings = nullptr;

void collect_warning(XBit bit, void *) {
    // A null message is stored as an empty string, so the list keeps one entry per warning.
    if (current_warnings) current_warnings->push_back(bit->error_message ? bit->error_message : "");
}

}  // namespace

Parser ParserOnString(const std::string &document, const FlagSettings &flags) {
    Parser p = NewParser();
    if (!p) return nullptr;
    // Flags and the warning callback are set before ParserPush, so they already apply to whatever
    // the push reads and reports.
    for (auto &f : flags) ParserSetFlag(p, f.first, f.second);
    ParserSetWarningCallback(p, collect_warning);
    // The string stream reads from a copy that lives as long as the source.
    static std::vector<std::unique_ptr<std::string>> keep;
    // The vector may move its elements as it grows, but each string sits in its own allocation, so
    // the data pointer given to an earlier stream stays valid.
    keep.push_back(std::make_unique<std::string>(document));
    std::string *copy = keep.back().get();
    FILE16 *f16 = MakeFILE16FromString(copy->data(), (long)copy->size(), "r");
    InputSource s = SourceFromFILE16("test.xml", f16);
    if (!s) {
        FreeParser(p);
        return nullptr;
    }
    ParserPush(p, s);
    return p;
}

std::string DescribeBit(XBit bit) {
    // Types without a case below give just their name, such as "eof".
    std::string d = XBitTypeName[bit->type];
    switch (bit->type) {
    case XBIT_start:
    case XBIT_empty:
    case XBIT_end:
        d += ' ';
        d += bit->element_definition ? bit->element_definition->name : "?";
        for (Attribute a = bit->attributes; a; a = a->next) {
            d += ' ';
            d += a->definition->name;
            d += '=';
            d += a->value;
        }
        break;
    case XBIT_pcdata:
    case XBIT_comment:
    case XBIT_cdsect:
        d += ' ';
        d += bit->pcdata_chars;
        break;
    // The bar separates the target from the text: <?p x?> gives "pi p|x".
    case XBIT_pi:
        d += ' ';
        d += bit->pcdata_chars;
        d += '|';
        d += bit->pi_chars;
        break;
    case XBIT_error:
    case XBIT_warning:
        d += ' ';
        d += bit->error_message;
        break;
    default:
        break;
    }
    return d;
}

ParserRun RunParser(const std::string &document, const FlagSettings &flags) {
    ParserRun run;
    // Set before the parser is created, so that warnings raised during the push are collected too.
    current_warnings = &run.warnings;
    Parser p = ParserOnString(document, flags);
    if (!p) return run;
    // The push can already have left an error in the parser's own bit. That bit is then recorded
    // without any read, and the report stays empty.
    if (p->xbit.type == XBIT_error) {
        run.last_error = p->xbit.error_message;
        run.bits.push_back(DescribeBit(&p->xbit));
    } else {
        // The bound ends the test even if the parser never returns eof or an error; the list then
        // has no final "eof".
        for (int guard = 0; guard < 100000; guard++) {
            XBit bit = ReadXBit(p);
            run.bits.push_back(DescribeBit(bit));
            if (bit->type == XBIT_error) {
                run.last_error = bit->error_message;
                char buffer[4096] = {0};
                // One byte less than the buffer is offered, so the last zero stays as the
                // terminator when the buffer is read as a string.
                FILE16 *out = MakeFILE16FromString(buffer, sizeof buffer - 1, "w");
                ParserPerrorTo(out, p, bit);
                Fclose(out);
                run.report = buffer;
                break;
            }
            if (bit->type == XBIT_eof) break;
        }
    }
    // The pointer is taken out first because the parser can't be read once it is freed.
    Dtd dtd = p->dtd;
    FreeParser(p);
    FreeDtd(dtd);
    current_warnings = nullptr;
    return run;
}
