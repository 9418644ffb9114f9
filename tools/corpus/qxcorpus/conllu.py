"""CoNLL-U reading and writing.

Paragraphs begin at "# newpar" and at "# newdoc" comments; "# sent_id" and
"# text" are kept; SpaceAfter=No in the MISC column gives the spacing. The
words of a multiword token are kept as tokens when their forms join to its
surface form (did + n't = didn't), else the surface token is one token whose
tag joins the word tags with "+". Empty nodes are skipped. Lemmas, features
and dependencies are not kept, so writing gives "_" in those columns."""

from .periods import gold_period_types
from .model import Corpus, CorpusError, Paragraph, Sentence, Token, place_tokens, sentence_text, visible

COLUMNS = ("id", "form", "lemma", "upos", "xpos", "feats", "head", "deprel", "deps", "misc")


def looks_like_conllu(path):
    """True when the file does not start like an XML document."""
    with open(path, "rb") as f:
        head = f.read(512)
    head = head.removeprefix(b"\xef\xbb\xbf").lstrip()
    return not head.startswith(b"<")


def _comment_value(line, key):
    """The value of "# key = value" (or "" for a bare "# key"), else None."""
    body = line[1:].strip()
    if body == key:
        return ""
    if body.startswith(key) and body[len(key):].lstrip().startswith("="):
        return body[len(key):].lstrip()[1:].strip()
    return None


def _space_after(misc):
    return "SpaceAfter=No" not in misc.split("|")


class _SentenceBuilder:
    def __init__(self, path, tag_column):
        self.path = path
        self.tag_index = COLUMNS.index(tag_column)
        self.reset()

    def reset(self):
        self.sent = Sentence()
        self.newdoc = None
        self.newpar = None
        self.mwt = None          # (first, last, surface, space_after, words)
        self.started = False

    def error(self, lineno, message):
        raise CorpusError(f"{self.path}:{lineno}: {message}")

    def comment(self, line):
        self.started = True
        for key in ("newdoc id", "newdoc"):
            v = _comment_value(line, key)
            if v is not None:
                self.newdoc = v
                return
        for key in ("newpar id", "newpar"):
            v = _comment_value(line, key)
            if v is not None:
                self.newpar = v
                return
        v = _comment_value(line, "sent_id")
        if v is not None:
            self.sent.id = v
            return
        if line.startswith("# text =") or line.startswith("# text="):
            self.sent.text = line.split("=", 1)[1].strip()

    def word_line(self, lineno, line):
        self.started = True
        cols = line.split("\t")
        if len(cols) != 10:
            self.error(lineno, f"expected 10 tab-separated columns, found {len(cols)}")
        wid = cols[0]
        if "." in wid:
            return                                   # empty node
        if "-" in wid:
            try:
                first, last = (int(x) for x in wid.split("-"))
            except ValueError:
                self.error(lineno, f"bad token range '{wid}'")
            if self.mwt is not None or last < first:
                self.error(lineno, f"bad token range '{wid}'")
            self.mwt = (first, last, cols[1], _space_after(cols[9]), [])
            return
        try:
            n = int(wid)
        except ValueError:
            self.error(lineno, f"bad word id '{wid}'")
        if not cols[1]:
            self.error(lineno, "empty word form")
        tag = cols[self.tag_index]
        tag = None if tag == "_" else tag
        if self.mwt is None:
            self.sent.tokens.append(Token(cols[1], tag, _space_after(cols[9])))
            return
        first, last, surface, space, words = self.mwt
        if not first <= n <= last:
            self.error(lineno, f"word {n} outside its token range {first}-{last}")
        words.append((cols[1], tag))
        if n == last:
            self._close_mwt(surface, space, words)
            self.mwt = None

    def _close_mwt(self, surface, space, words):
        if "".join(w for w, _ in words) == surface:
            toks = [Token(w, t, False) for w, t in words]
            toks[-1].space_after = space
            toks[0].mwt_size = len(toks)
            self.sent.tokens.extend(toks)
        else:
            tags = [t or "_" for _, t in words]
            self.sent.tokens.append(Token(surface, "+".join(tags), space,
                                          words=[w for w, _ in words]))


def read_conllu(path, tag_column="xpos"):
    """Read a CoNLL-U file into a Corpus; gold tags from the XPOS (or UPOS) column."""
    corpus = Corpus(name=path, has_sentences=True)
    b = _SentenceBuilder(path, tag_column)
    par = None
    doc_id = None

    def finish(lineno):
        nonlocal par, doc_id
        if b.mwt is not None:
            b.error(lineno, "sentence ends inside a multiword token")
        if b.sent.tokens:
            new_doc = b.newdoc is not None
            if new_doc:
                doc_id = b.newdoc or None
            if par is None or new_doc or b.newpar is not None:
                par = Paragraph(id=b.newpar or None, doc_id=doc_id,
                                doc_start=new_doc or not corpus.paragraphs)
                corpus.paragraphs.append(par)
            if b.sent.text is None:
                b.sent.text = sentence_text(b.sent)
            par.sentences.append(b.sent)
        elif b.started and (b.newdoc is not None or b.newpar is not None):
            b.error(lineno, "sentence without words")
        b.reset()

    try:
        with open(path, encoding="utf-8-sig") as f:
            lineno = 0
            for lineno, raw in enumerate(f, 1):
                line = raw.rstrip("\n").rstrip("\r")
                if not line.strip():
                    finish(lineno)
                elif line.startswith("#"):
                    if b.sent.tokens:
                        b.error(lineno, "comment inside a sentence")
                    b.comment(line)
                else:
                    b.word_line(lineno, line)
            finish(lineno + 1)
    except UnicodeDecodeError as e:
        raise CorpusError(f"{path}: not UTF-8 ({e.reason} at byte {e.start})") from None
    except OSError as e:
        raise CorpusError(f"{path}: {e.strerror}") from None
    place_tokens(corpus)
    corpus.has_tags = any(t.tag for t in corpus.tokens())
    # The periods' types follow from the tokens and sentences, as in gold XML.
    for s in corpus.sentences():
        for i, ptype in gold_period_types(s):
            s.tokens[i].attrs["T"] = ptype
            if ptype in ("A", "*"):
                s.tokens[i].attrs["N"] = "A"
    corpus.has_periods = True
    for s in corpus.sentences():
        if visible(s.text) != "".join(visible(t.form) for t in s.tokens):
            raise CorpusError(f"{path}: sentence {s.id or '?'}: '# text' does not match its word forms")
    return corpus


def write_conllu(corpus, out):
    """Write a Corpus as CoNLL-U: ids, forms, the tag in the XPOS column, SpaceAfter=No."""
    n = 0
    for par in corpus.paragraphs:
        for si, sent in enumerate(par.sentences):
            n += 1
            if si == 0:
                if par.doc_start:
                    out.write("# newdoc" + (f" id = {par.doc_id}" if par.doc_id else "") + "\n")
                out.write("# newpar" + (f" id = {par.id}" if par.id else "") + "\n")
            out.write(f"# sent_id = {sent.id or n}\n")
            text = sent.text if sent.text is not None else sentence_text(sent)
            out.write(f"# text = {' '.join(text.split())}\n")
            _write_words(sent, out)
            out.write("\n")


def _misc(space_after):
    return "_" if space_after else "SpaceAfter=No"


def _word(wid, form, tag, misc):
    return f"{wid}\t{form}\t_\t_\t{tag or '_'}\t_\t_\t_\t_\t{misc}\n"


def _write_words(sent, out):
    wid = 1
    toks = sent.tokens
    i = 0
    while i < len(toks):
        tok = toks[i]
        if tok.words:
            tags = (tok.tag or "").split("+")
            last = wid + len(tok.words) - 1
            out.write(f"{wid}-{last}\t{tok.form}\t_\t_\t_\t_\t_\t_\t_\t{_misc(tok.space_after)}\n")
            for k, w in enumerate(tok.words):
                out.write(_word(wid + k, w, tags[k] if k < len(tags) else None, "_"))
            wid = last + 1
            i += 1
        elif tok.mwt_size > 1 and i + tok.mwt_size <= len(toks):
            group = toks[i:i + tok.mwt_size]
            last = wid + len(group) - 1
            surface = "".join(t.form for t in group)
            out.write(f"{wid}-{last}\t{surface}\t_\t_\t_\t_\t_\t_\t_\t{_misc(group[-1].space_after)}\n")
            for k, t in enumerate(group):
                out.write(_word(wid + k, t.form, t.tag, "_"))
            wid = last + 1
            i += len(group)
        else:
            out.write(_word(wid, tok.form, tok.tag, _misc(tok.space_after)))
            wid += 1
            i += 1
