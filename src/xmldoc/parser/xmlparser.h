// The XML parser: turns a stack of input sources (the document entity and
// the entities it references) into parser bits - tags, character data,
// comments, processing instructions, CDATA sections, the document type
// declaration, end of file and errors.  One engine serves XML 1.0 (with
// namespaces and xml:space on request) and nSGML; every difference between
// the two is a flag.
//
// Usage: NewParser, ParserSetFlag..., ParserPush (the document source), then
// ReadXBit until an "eof" or "error" bit, then FreeParser.  The bit returned
// stays owned by the parser until the next read; a caller may take over its
// strings by clearing the pointers.
#pragma once

#include "xmldoc/parser/dtd.h"
#include "xmldoc/parser/input.h"
#include "xmldoc/parser/namespaces.h"

enum XBitType {
    XBIT_dtd, XBIT_start, XBIT_empty, XBIT_end, XBIT_eof, XBIT_pcdata, XBIT_pi, XBIT_comment,
    XBIT_cdsect, XBIT_error, XBIT_warning, XBIT_none, XBIT_enum_count
};
extern const char8 *const XBitTypeName[XBIT_enum_count];

typedef struct attribute *Attribute;
struct attribute {
    AttributeDefinition definition;
    Char *value;                        // owned
    int quoted;
    NSAttributeDefinition ns_definition;
    Attribute next;
};

typedef struct namespace_binding *NamespaceBinding;
struct namespace_binding {
    const Char *prefix;                 // null for the default namespace
    Namespace ns;                       // null: the default namespace is unbound
    NamespaceBinding parent;            // bindings in force outside
};

typedef struct xbit *XBit;
struct xbit {
    Entity entity;                      // where the bit starts
    long byte_offset;
    enum XBitType type;
    const char8 *error_message;         // error and warning bits (the parser's buffer)
    Char *pcdata_chars;                 // pcdata, comment, CDATA text; PI target (owned)
    Char *pi_chars;                     // PI text after the target (owned)
    ElementDefinition element_definition;
    NSElementDefinition ns_element_definition;
    Attribute attributes;
    NamespaceBinding ns_dict;           // bindings declared on this element
    int nsc;                            // their number
};

enum ParserState {
    PS_prolog1, PS_prolog2, PS_validate_dtd, PS_body, PS_validate_final, PS_epilog, PS_end,
    PS_error
};

enum ParserFlag {
    ResolveCharReferences = 0,
    ResolveEntityReferences = 1,
    PiEndsWithQuestionMark = 2,
    AllowSlashEmptyTags = 3,
    BuiltinEntities = 4,
    QuotedValuesOnly = 5,
    CollapseValueWhitespace = 6,
    StrictCharReferences = 8,
    StrictUndefinedEntities = 9,
    DeliverComments = 10,
    FoldCase = 11,
    StrictElementDeclarations = 12,
    StrictAttributeDeclarations = 13,
    WarnRedeclarations = 14,
    ReadDoctypeSubsets = 15,
    XmlSyntaxExternalIds = 16,
    AddDefaultAttributes = 17,
    JoinCharacterData = 18,
    XmlContentChecks = 19,
    XmlDeclarationChecks = 20,
    AcceptSeveralRoots = 21,
    TrackOpenElements = 22,
    PlainAmpersand = 23,
    StrictLessThan = 24,
    QuietDeclarationPlacement = 25,
    ValidateDocument = 26,
    ValidityIsError = 27,
    TrackXmlSpace = 28,
    ProcessNamespaces = 29,
    QuietMissingDtd = 30
};

typedef struct parser_state *Parser;
typedef void CallbackProc(XBit bit, void *arg);
typedef InputSource EntityOpenerProc(Entity e, void *arg);

struct element_stack_entry {
    ElementDefinition definition;
    NSElementDefinition ns_definition;
    Entity entity;                      // where the start tag was
    FSMNode state;                      // content automaton state (validation)
    int xml_space;                      // 0 unspecified, 1 default, 2 preserve
    NamespaceBinding ns;                // bindings in force inside
    int nsc;                            // bindings this element added
};

struct parser_private;

struct parser_state {
    enum ParserState state;
    Entity document_entity;
    InputSource source;                 // innermost first
    int standalone;                     // 0 unspecified, 1 no, 2 yes
    int have_dtd;
    Char *name;                         // last name or token read
    int namelen;
    Char *pbuf;                         // text buffer
    int pbufsize, pbufnext;
    Char *save_pbuf;
    int save_pbufsize, save_pbufnext;
    struct xbit xbit;
    int peeked;
    Dtd dtd;
    CallbackProc *dtd_callback;
    CallbackProc *warning_callback;
    EntityOpenerProc *entity_opener;
    void *callback_arg;
    unsigned int flags;
    struct element_stack_entry *element_stack;
    int element_depth, element_stack_alloc;
    ElementDefinition element_definition;   // of the tag being read
    NSElementDefinition ns_element_definition;
    int tag_end;                        // '/' for "/>", '>' for ">"
    Namespace xml_namespace;
    int external_pe_depth;
    struct parser_private *priv;        // ID table, message buffer, limits
};

// Settings with defaults (see NewParser); a limit of 0 means no limit.
struct parser_limits {
    long max_entity_expansion_bytes;    // characters read from internal entities (100 000 000)
    int max_entity_depth;               // nested entity sources (64)
    int max_element_depth;              // open elements (10 000)
    // Amplification: once more than expansion_ratio_floor characters came
    // from internal entities, they may be at most max_expansion_ratio times
    // the bytes read from the document and its external entities (2 MiB, 10).
    long expansion_ratio_floor;
    int max_expansion_ratio;
    // Character data longer than this many bytes comes in several pcdata
    // bits (cut at line or piece ends, so no character is split); 0 keeps
    // each run whole (the default).
    long text_piece;
};

int init_parser(void);
Parser NewParser(void);
void FreeParser(Parser p);

int ParserPush(Parser p, InputSource source);
void ParserPop(Parser p);
InputSource ParserRootSource(Parser p);
Entity ParserRootEntity(Parser p);

void ParserSetFlag(Parser p, enum ParserFlag flag, int value);
inline int ParserGetFlag(Parser p, enum ParserFlag flag) { return (p->flags >> flag) & 1u; }
void ParserSetCallbackArg(Parser p, void *arg);
void ParserSetDtdCallback(Parser p, CallbackProc *cb);
void ParserSetWarningCallback(Parser p, CallbackProc *cb);
void ParserSetEntityOpener(Parser p, EntityOpenerProc *opener);
// The opener that every parser made from now on starts with (null: the
// library's own); a server sets it before a client's document is opened, so
// that even the prolog read while opening goes through it.
void ParserSetDefaultEntityOpener(EntityOpenerProc *opener);
struct parser_limits *ParserLimits(Parser p);

XBit ReadXBit(Parser p);
XBit PeekXBit(Parser p);
// Takes back the text of the pcdata bit just read, which the caller took
// over and no longer needs: the parser fills it again for a later text (any
// other string is freed).
void ParserGiveBackText(Parser p, Char *text);
void FreeXBit(XBit bit);
XBit ParseDtd(Parser p, Entity e);

// Prints an error or warning bit on the error stream; ParserPerrorTo
// formats the same report into a FILE16.
void ParserPerror(Parser p, XBit bit);
void ParserPerrorTo(FILE16 *out, Parser p, XBit bit);

// ---- entities (records as in input.h) ----
Entity NewExternalEntity(const Char *name, const char8 *publicid, const char8 *systemid,
                         NotationDefinition notation, Entity parent);
Entity NewExternalEntityN(const Char *name, int namelen, const char8 *publicid,
                          const char8 *systemid, NotationDefinition notation, Entity parent);
Entity NewInternalEntityN(const Char *name, int namelen, const Char *text, Entity parent,
                          int line_offset, int line1_char_offset, int matches_parent_text);
void FreeEntity(Entity e);

// ---- validation (during parsing) ----
int validate_dtd(Parser p);
int validate_final(Parser p);
int validate_attribute(Parser p, AttributeDefinition a, ElementDefinition e, const Char *value);
int check_attribute_syntax(Parser p, AttributeDefinition a, ElementDefinition e,
                           const Char *value, const char8 *usage, int default_value);
int check_attribute_token(Parser p, AttributeDefinition a, ElementDefinition e,
                          const Char *value, int length, const char8 *usage, int default_value);
int check_id(Parser p, const Char *id, int length, int define);
