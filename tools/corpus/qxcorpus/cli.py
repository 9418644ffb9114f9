"""Command lines of qx-conllu (conversion) and sentag-eval (scoring).

Exit status: 0 done, 1 bad command line, 2 an input that cannot be read (or
texts that do not line up), 3 an output that cannot be written; qx-conllu
compare gives 4 when the corpora differ."""

import argparse
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

from .conllu import looks_like_conllu, read_conllu, write_conllu
from .model import CorpusError
from .tagger_corpus import write_tagger_xml
from .xmlio import XmlNames, read_xml, write_gold_xml, write_raw_xml


# The bracket tags of sentag's tagger and the treebank's.
TAGGER_BRACKETS = {"(": "-LRB-", ")": "-RRB-"}


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        sys.stderr.write(f"{self.prog}: {message}\n")
        sys.exit(1)


def _add_names(p):
    d = XmlNames()
    g = p.add_argument_group("XML names")
    g.add_argument("--doc-el", default=d.doc, help="document element (default %(default)s)")
    g.add_argument("--par-el", default=d.par, help="paragraph element (default %(default)s)")
    g.add_argument("--tok-el", default=None,
                   help="token element (default: when reading, every element without element "
                        "children inside a paragraph; when writing, W)")
    g.add_argument("--sent-el", default=d.sent, help="sentence element (default %(default)s)")
    g.add_argument("--pos-attr", default=d.pos, help="POS attribute (default %(default)s)")
    g.add_argument("--tok-attr", default=d.ttype, help="token-type attribute (default %(default)s)")
    g.add_argument("--abbr-attr", default=d.abbr, help="abbreviation attribute (default %(default)s)")


_XML_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_.\-]*\Z")


def _check_names(parser, a):
    for option in ("doc_el", "par_el", "tok_el", "sent_el", "pos_attr", "tok_attr", "abbr_attr"):
        value = getattr(a, option)
        if value is not None and not _XML_NAME.match(value):
            parser.error(f"--{option.replace('_', '-')}: '{value}' is not an XML name")


def _names(a):
    return XmlNames(doc=a.doc_el, par=a.par_el, token=a.tok_el, sent=a.sent_el,
                    pos=a.pos_attr, ttype=a.tok_attr, abbr=a.abbr_attr)


def _read(path, fmt, a, keep_untokenized=False):
    """Read a corpus file ("-": standard input) as CoNLL-U, XML, or as its first bytes tell."""
    if path == "-":
        # Standard input (a pipe from segmark or sentag): kept in a scratch file.
        with tempfile.TemporaryDirectory() as tmp:
            scratch = os.path.join(tmp, "stdin")
            with open(scratch, "wb") as f:
                shutil.copyfileobj(sys.stdin.buffer, f)
            try:
                corpus = _read(scratch, fmt, a, keep_untokenized)
            except CorpusError as e:
                raise CorpusError(str(e).replace(scratch, "<stdin>")) from None
            corpus.name = "<stdin>"
            return corpus
    if fmt == "auto":
        try:
            fmt = "conllu" if looks_like_conllu(path) else "xml"
        except OSError as e:
            raise CorpusError(f"{path}: {e.strerror}") from None
    if fmt == "conllu":
        return read_conllu(path, a.tag_column)
    return read_xml(path, _names(a), keep_untokenized)


class _Output:
    """Writes to a file (or standard output for "-") and reports failure."""

    def __init__(self, path):
        self.path = path

    def write(self, text):
        try:
            if self.path in (None, "-"):
                sys.stdout.write(text)
                sys.stdout.flush()
            else:
                with open(self.path, "w", encoding="utf-8") as f:
                    f.write(text)
        except OSError as e:
            raise _OutputError(f"{self.path or '<stdout>'}: {e.strerror}") from None


class _OutputError(Exception):
    pass


def _run(prog, body):
    try:
        return body()
    except CorpusError as e:
        sys.stderr.write(f"{prog}: {e}\n")
        return 2
    except _OutputError as e:
        sys.stderr.write(f"{prog}: cannot write {e}\n")
        return 3
    except BrokenPipeError:
        sys.stderr.write(f"{prog}: output closed\n")
        try:
            sys.stdout = open(os.devnull, "w")
        except OSError:
            pass
        return 3


# -- qx-conllu ---------------------------------------------------------------

def conllu_main(argv=None):
    p = _Parser(prog="qx-conllu", description="Convert between CoNLL-U and the annotated XML.")
    sub = p.add_subparsers(dest="command", required=True, parser_class=_Parser)
    for name, text in (("to-raw", "CoNLL-U to XML paragraphs of raw text"),
                       ("to-gold", "CoNLL-U to XML with gold sentences, tokens and tags"),
                       ("to-tagger", "CoNLL-U to XML of gold tokens and tags in the tagger's conventions "
                                     "(abbreviation periods apart, tagged A or *; brackets ( and ))"),
                       ("from-xml", "annotated XML to CoNLL-U"),
                       ("compare", "compare two corpora (CoNLL-U or XML) on what both formats keep")):
        s = sub.add_parser(name, help=text, description=text)
        if name == "compare":
            s.add_argument("first")
            s.add_argument("second")
        else:
            s.add_argument("input", help="input file; - for standard input")
            s.add_argument("-o", "--output", default="-", help="output file (default standard output)")
        s.add_argument("--tag-column", choices=("xpos", "upos"), default="xpos",
                       help="CoNLL-U column of the tags (default %(default)s)")
        _add_names(s)
    a = p.parse_args(argv)
    _check_names(p, a)

    def body():
        if a.command == "compare":
            return _compare(a)
        if a.command == "from-xml":
            corpus = _read(a.input, "xml", a, keep_untokenized=True)
            buf = io.StringIO()
            write_conllu(corpus, buf)
            if corpus.untokenized:
                sys.stderr.write(f"qx-conllu: {corpus.untokenized} runs of text outside token "
                                 f"elements became tokens without tags\n")
        else:
            corpus = _read(a.input, "conllu", a)
            buf = io.StringIO()
            if a.command == "to-tagger":
                write_tagger_xml(corpus, buf)
            else:
                (write_raw_xml if a.command == "to-raw" else write_gold_xml)(corpus, buf, _names(a))
        _Output(a.output).write(buf.getvalue())
        return 0

    return _run("qx-conllu", body)


def _describe(corpus):
    """Per sentence: what both formats keep."""
    out = []
    for par in corpus.paragraphs:
        for si, s in enumerate(par.sentences):
            head = (par.doc_id if si == 0 and par.doc_start else None,
                    si == 0, par.id if si == 0 else None, s.id, " ".join(s.text.split()))
            # Spacing after a paragraph's last token is not kept in XML.
            par_end = si + 1 == len(par.sentences)
            toks = tuple((t.form, t.tag, t.space_after or (par_end and ti + 1 == len(s.tokens)))
                         for ti, t in enumerate(s.tokens))
            out.append((head, toks))
    return out


def _compare(a):
    first = _read(a.first, "auto", a)
    second = _read(a.second, "auto", a)
    x, y = _describe(first), _describe(second)
    fields = ("document id", "paragraph start", "paragraph id", "sentence id", "text")
    differences = 0
    for i, (sx, sy) in enumerate(zip(x, y)):
        for name, vx, vy in zip(fields, sx[0], sy[0]):
            if vx != vy:
                differences += 1
                if differences <= 20:
                    print(f"sentence {i + 1}: {name}: {vx!r} / {vy!r}")
        if sx[1] != sy[1]:
            differences += 1
            if differences <= 20:
                k = next((k for k, (tx, ty) in enumerate(zip(sx[1], sy[1])) if tx != ty),
                         min(len(sx[1]), len(sy[1])))
                tx = sx[1][k] if k < len(sx[1]) else None
                ty = sy[1][k] if k < len(sy[1]) else None
                print(f"sentence {i + 1} ({sx[0][3]}): token {k + 1}: {tx} / {ty}")
    if len(x) != len(y):
        differences += 1
        print(f"sentences: {len(x)} / {len(y)}")
    tokens = sum(len(s[1]) for s in x)
    print(f"{len(x)} sentences, {tokens} tokens: "
          + ("identical" if not differences else f"{differences} differences"))
    return 0 if not differences else 4


# -- sentag-eval --------------------------------------------------------------

_DUMP_ESCAPES = {"\\": "\\", "s": " ", "t": "\t", "n": "\n", "r": "\r", "0": "", "@": "@", "#": "#"}


def _unescape_dump(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append(_DUMP_ESCAPES.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def find_qxtrie():
    """qxtrie beside this program (installed together), else on the search path."""
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    beside = os.path.join(here, "qxtrie")
    if os.access(beside, os.X_OK):
        return beside
    return shutil.which("qxtrie")


def _compiled_words(path, qxtrie):
    """The words of a compiled trie lexicon, through the text of qxtrie dump."""
    if not qxtrie:
        raise CorpusError(f"{path}: a compiled trie, and no qxtrie program to dump it "
                          f"(give --qxtrie, or the plain lexicon file)")
    try:
        run = subprocess.run([qxtrie, "dump", path], capture_output=True, timeout=600)
    except OSError as e:
        raise CorpusError(f"{qxtrie}: {e.strerror}") from None
    if run.returncode != 0:
        raise CorpusError(f"{path}: qxtrie dump failed: "
                          f"{run.stderr.decode('utf-8', 'replace').strip()}")
    words = set()
    for line in run.stdout.decode("utf-8", "replace").splitlines():
        if not line or line[0] in "#@":
            continue
        symbols = line.split("\t", 1)[0]
        # A word lexicon stores each word as one symbol.
        words.add(" ".join(_unescape_dump(x) for x in symbols.split(" ")).lower())
    return words


def load_lexicon(paths, qxtrie=None):
    """Words known to the lexicon, lower-cased: the first field of each line of
    a plain lexicon file, the word forms of a CoNLL-U file, or the keys of a
    compiled trie lexicon (read through qxtrie dump)."""
    words = set()
    for path in paths:
        try:
            with open(path, "rb") as f:
                compiled = f.read(len(b"COMPILED TRIE")) == b"COMPILED TRIE"
            if compiled:
                words |= _compiled_words(path, qxtrie)
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if line.startswith("#"):
                        continue
                    cols = line.rstrip("\n").split("\t")
                    if len(cols) == 10:
                        if "." not in cols[0]:
                            words.add(cols[1].lower())
                    elif line.split():
                        words.add(line.split()[0].lower())
        except OSError as e:
            raise CorpusError(f"{path}: {e.strerror}") from None
    return words


def eval_main(argv=None):
    from .html_report import to_html
    from .report import to_json, to_text
    from .score import evaluate

    p = _Parser(prog="sentag-eval",
                description="Score sentag or segmark output against gold CoNLL-U.")
    p.add_argument("gold", help="gold corpus (CoNLL-U, or gold XML)")
    p.add_argument("prediction", help="annotated XML (or CoNLL-U); - for standard input")
    p.add_argument("--gold-format", choices=("auto", "conllu", "xml"), default="auto")
    p.add_argument("--pred-format", choices=("auto", "conllu", "xml"), default="auto")
    p.add_argument("--tag-column", choices=("xpos", "upos"), default="xpos",
                   help="CoNLL-U column of the gold tags (default %(default)s)")
    p.add_argument("--lexicon", action="append", default=[],
                   help="words known to the tagger (plain lexicon file or CoNLL-U); repeatable; "
                        "gives the accuracy on unknown words; a compiled trie is read through qxtrie dump")
    p.add_argument("--qxtrie", help="the qxtrie program (default: beside this one, else on the search path)")
    p.add_argument("-f", "--format", choices=("text", "json", "html"), default="text",
                   help="report on standard output (default %(default)s)")
    p.add_argument("-o", "--output", default="-", help="file for that report (default standard output)")
    p.add_argument("--json", help="also write the JSON report to this file")
    p.add_argument("--html", help="also write the HTML report to this file")
    p.add_argument("--per-tag", action="store_true", help="the text report lists every tag's precision and recall")
    p.add_argument("--tagger-tags", action="store_true",
                   help="read the prediction's bracket tags ( and ), which sentag's tagger gives, as the "
                        "treebank's -LRB- and -RRB-")
    p.add_argument("--worst", type=int, default=10, help="worst sentences listed (default %(default)s)")
    p.add_argument("--confusions", type=int, default=10,
                   help="tag confusions listed (default %(default)s)")
    _add_names(p)
    a = p.parse_args(argv)
    _check_names(p, a)
    if a.gold == "-" and a.prediction == "-":
        p.error("only one of the inputs can be standard input")
    if a.worst < 0 or a.confusions < 0:
        p.error("--worst and --confusions take a number from 0 up")

    def body():
        gold = _read(a.gold, a.gold_format, a)
        pred = _read(a.prediction, a.pred_format, a)
        if a.tagger_tags:
            for tok in pred.tokens():
                tok.tag = TAGGER_BRACKETS.get(tok.tag, tok.tag)
        lexicon = load_lexicon(a.lexicon, a.qxtrie or find_qxtrie()) if a.lexicon else None
        result = evaluate(gold, pred, lexicon, a.worst, a.confusions)
        render = {"text": lambda r: to_text(r, a.per_tag), "json": to_json, "html": to_html}
        _Output(a.output).write(render[a.format](result))
        if a.json:
            _Output(a.json).write(to_json(result))
        if a.html:
            _Output(a.html).write(to_html(result))
        return 0

    return _run("sentag-eval", body)
