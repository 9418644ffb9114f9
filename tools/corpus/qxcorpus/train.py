"""sentag-train: builds every resource of sentag from a CoNLL-U treebank.

  sentag-train [options] TRAIN.conllu OUTDIR

Steps (each reported with its time):
  1. the treebank in the tagger's conventions, as gold-token XML
  2. lexicon (MAIN, TAG, classes), guessers, compiled with qxtrie
  3. splitter lexicon, compiled with qxtrie
  4. training events: sentag -learn over the gold tokens
  5. maximum-entropy models (qx-metrain): observation and trigram transition
  6. direct models (qxmodel train): transit-bi, transit-uni, observ-wrd,
     observ-acap
  7. sentag.xml naming them all
The same treebank gives byte-identical files."""

import os
import re
import shutil
import subprocess
import sys
import time

from .cli import _Parser
from .conllu import read_conllu
from .model import CorpusError
from .tagger_corpus import tagger_tokens, write_tagger_xml
from .train_lexicon import default_classes, learn
from .train_splitter import mine
from .xmlio import _attr, _text

TERMINAL_TAGS = ". *"
CAPITAL_TAGS = "NNP NNPS"

# Conjunctions of the observation model: the word with its case (the word
# feature X is in lower case), the ambiguity class with the next and the
# previous word's class, the word with the previous word, and the word with
# the case of the next and of the previous word (capitalised sequences).
OBSERV_CONJUNCTIONS = [
    ("^X=(?!.*:1$)", "^T=[A-Za-z]+$"),
    ("^AC=[0-9-]+$", "^AC=[0-9-]+:1$"),
    ("^AC=[0-9-]+$", "^1:AC="),
    ("^X=(?!.*:1$)", "^1:X="),
    ("^X=(?!.*:1$)", "^T=[A-Za-z]+:1$"),
    ("^X=(?!.*:1$)", "^1:T="),
]
# The transition model sees the previous word besides the two tags (and the
# pair of tags that --kind transition adds), alone and with each tag: the
# tag that follows a word depends on the word as well as on its tag.
TRANSIT_FEATURES = ["^1:X="]
TRANSIT_CONJUNCTIONS = [
    ("^1:TAG=", "^1:X="),
    ("^2:TAG=", "^1:X="),
]
# The direct models the resource file names. The word model (observ-wrd)
# lowers the dev accuracy; the bigram and unigram models (transit-bi,
# transit-uni) are weighed by the count of the transition model's context,
# which with the previous word in it is never a node of its own, so they
# would take over the transition weight (resources/en/README.md). All are
# built.
USED_MODELS = ("transit-tri", "observ", "observ-acap")

# Hyper-parameters, chosen on the dev set (resources/en/README.md).
DEFAULTS = {
    "observ_l2": 0.3, "observ_cutoff": 2, "observ_iterations": 300,
    "transit_l2": 3.0, "transit_cutoff": 2, "transit_iterations": 150,
    "word_threshold": 1, "learn_min_count": 3, "ending_max_count": 2,
    "tag_min_share": 0.03, "tag_min_count": 3, "run_length": 80, "ending_cover": 0.6, "ending_most": 4, "ending_length": 4, "guessers": "ending suffix prefix",
}


_BUILD_SUBDIRS = ("src/tagger/app", "src/tagger/lexicon", "src/tagger/models", "src/tagger/train", "src/tokenizer")


def _find_program(name, bindir):
    """A program in --bin (a build tree or a bin/), beside this script, in the
    source tree's release build, or on the search path."""
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))))
    candidates = []
    if bindir:
        candidates += [os.path.join(bindir, name)] + [os.path.join(bindir, sub, name) for sub in _BUILD_SUBDIRS]
    candidates.append(os.path.join(here, name))
    if not bindir:
        candidates += [os.path.join(root, "build", "release", sub, name) for sub in _BUILD_SUBDIRS]
    for c in candidates:
        if os.path.isfile(c) and os.access(c, os.X_OK):
            return c
    found = shutil.which(name)
    if found:
        return found
    raise CorpusError(f"{name} not found (give --bin, the build directory or the install's bin/)")


def write_gold(corpus, path):
    with open(path, "w", encoding="utf-8") as out:
        write_tagger_xml(corpus, out)


def _write_lines(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        for line in lines:
            f.write(line + "\n")


def resource_xml(files, tokenizer, classes, models, guessers=DEFAULTS["guessers"]):
    """The sentag resource file; `files` maps a role to an absolute path."""
    q = lambda p: _text(p, "file name")
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- sentag resources built by sentag-train (resources/en/README.md). -->",
             "<QXTOOLS>",
             f'  <QXTOK redirect="{q(tokenizer)}"/>',
             "  <LEXSYST>",
             f'    <LEXICON id="MAIN">{q(files["main"])}</LEXICON>',
             f'    <LEXICON id="TAG">{q(files["tags"])}</LEXICON>',
             f'    <GUESS type="SUFFIX" id="suffix">{q(files["suffix"])}</GUESS>',
             f'    <GUESS type="PREFIX" id="prefix">{q(files["prefix"])}</GUESS>',
             f'    <GUESS type="ENDING" id="ending">{q(files["ending"])}</GUESS>',
             f'    <GUESS type="DASH" id="dash">{q(files["dash"])}</GUESS>',
             "  </LEXSYST>",
             "  <QXSPLIT>",
             '    <STRATEGY id="Known">suffix prefix</STRATEGY>',
             f'    <LEXICON>{q(files["split"])}</LEXICON>',
             "  </QXSPLIT>",
             f'  <QXPOS terminal-tags="{TERMINAL_TAGS}" capital-tags="{CAPITAL_TAGS}">',
             f'    <STRATEGY id="AmbCap" def="{classes["ambcap"]}">{guessers}</STRATEGY>',
             f'    <STRATEGY id="Cap" def="{classes["cap"]}">suffix prefix</STRATEGY>',
             f'    <STRATEGY id="Dash" def="{classes["default"]}">dash</STRATEGY>',
             f'    <STRATEGY id="Default" def="{classes["default"]}">{guessers}</STRATEGY>']
    for mid, path in models:
        kind = "ME" if mid in ("observ", "transit-tri") else "DIRECT"
        lines.append(f'    <MODEL type="{kind}" id="{mid}">{q(path)}</MODEL>')
    lines += ["  </QXPOS>", "</QXTOOLS>"]
    return lines


class Run:
    def __init__(self, quiet):
        self.quiet = quiet
        self.times = []
        self.start = time.monotonic()

    def step(self, name):
        self.name = name
        self.t0 = time.monotonic()
        if not self.quiet:
            print(f"sentag-train: {name} ...", file=sys.stderr, flush=True)

    def done(self):
        dt = time.monotonic() - self.t0
        self.times.append((self.name, dt))
        if not self.quiet:
            print(f"sentag-train: {self.name}: {dt:.1f} s", file=sys.stderr, flush=True)

    def call(self, argv, stdout=None):
        with open(os.devnull, "w") as devnull:
            err = None if not self.quiet else devnull
            r = subprocess.run(argv, stdout=stdout, stderr=err)
        if r.returncode != 0:
            raise CorpusError(f"{os.path.basename(argv[0])} failed (status {r.returncode}): {' '.join(argv)}")


def _record_values(items, per_line=200):
    """Quoted record values of at most per_line names each, escaped (a
    record value holds at most 20000 bytes)."""
    esc = ["".join("\\" + c if c in '\\"#\'' else c for c in item) for item in items]
    return ['"' + " ".join(esc[i:i + per_line]) + '"' for i in range(0, len(esc), per_line)]


def _job(path, keys, features, obligatory=None):
    """A direct-model job file: names accumulate over the records."""
    with open(path, "w", encoding="utf-8") as f:
        for v in _record_values(keys):
            f.write(f"keys= {v}\n")
        for v in _record_values(features):
            f.write(f"features= {v}\n")
        if obligatory:
            f.write(f'obligatory= "{obligatory}"\n')


def _event_features(events_path):
    """Tags and feature names of an event file (in order of first use)."""
    from .train_events import read_events
    tags, features = {}, {}
    for tag, feats in read_events(events_path):
        tags.setdefault(tag, None)
        for f in feats:
            features.setdefault(f, None)
    return list(tags), list(features)


def main(argv=None):
    p = _Parser(prog="sentag-train", description="Builds sentag's resources from a treebank.")
    p.add_argument("train", help="training treebank (CoNLL-U)")
    p.add_argument("outdir", help="directory for the resources (created)")
    p.add_argument("--dev", help="held-out treebank (CoNLL-U): accuracy per iteration")
    p.add_argument("--bin", help="directory of sentag, qxtrie, qxmodel, qx-metrain (a build tree or bin/)")
    p.add_argument("--tokenizer", help="tokenizer rules or compiled automaton for sentag.xml")
    p.add_argument("--threads", type=int, default=0, help="trainer threads (default: all processors)")
    p.add_argument("--work", help="directory for the intermediate files (default OUTDIR/work)")
    p.add_argument("--quiet", action="store_true")
    p.add_argument("--keep-models", action="store_true",
                   help="keep maximum-entropy models already in OUTDIR (for trying the other steps)")
    for k, v in DEFAULTS.items():
        p.add_argument("--" + k.replace("_", "-"), type=type(v), default=v)
    a = p.parse_args(argv)
    try:
        return _build(a)
    except CorpusError as e:
        print(f"sentag-train: {e}", file=sys.stderr)
        return 2


def _build(a):
    run = Run(a.quiet)
    out = os.path.abspath(a.outdir)
    work = os.path.abspath(a.work) if a.work else os.path.join(out, "work")
    os.makedirs(out, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    sentag = _find_program("sentag", a.bin)
    qxtrie = _find_program("qxtrie", a.bin)
    qxmodel = _find_program("qxmodel", a.bin)
    metrain = _find_program("qx-metrain", a.bin)
    tokenizer = os.path.abspath(a.tokenizer) if a.tokenizer else _default_tokenizer()
    P = lambda name: os.path.join(out, name)
    W = lambda name: os.path.join(work, name)

    run.step("treebank in tagger conventions")
    corpus = read_conllu(a.train)
    write_gold(corpus, W("train.gold.xml"))
    tokens = []
    for sent in corpus.sentences():
        tokens += [(t.form, t.tag) for t in tagger_tokens(sent) if t.tag]
    dev = None
    if a.dev:
        dev = read_conllu(a.dev)
        write_gold(dev, W("dev.gold.xml"))
    run.done()

    run.step("lexicon and guessers")
    # The events are written with a lexicon without the words seen once (the
    # models learn what unknown words look like); the resources have them all.
    L = lambda name: os.path.join(work, "lexicon", name)
    os.makedirs(L(""), exist_ok=True)
    ending = dict(ending_length=a.ending_length, ending_cover=a.ending_cover, ending_most=a.ending_most)
    files, table = learn(tokens, min_count=a.learn_min_count, rare_max=a.ending_max_count, **ending)
    for name, lines in files.items():
        _write_lines(L(name), lines)
    files, table = learn(tokens, table=table, rare_max=a.ending_max_count, tag_min_share=a.tag_min_share,
                         tag_min_count=a.tag_min_count, run_length=a.run_length, **ending)
    for name, lines in files.items():
        _write_lines(P(name), lines)
    for d in (L, P):
        run.call([qxtrie, "compile", "--lexicon", d("main.lex"), d("main.trie")])
        run.call([qxtrie, "compile", "--lexicon", d("tags.lex"), d("tags.trie")])
    classes = default_classes(table)
    _write_lines(P("classes.txt"), [f"{n} {' '.join(s)}" for n, s in enumerate(table.sets)])
    run.done()

    run.step("splitter lexicon")
    sentences = [[(t.form, t.tag or "") for t in s.tokens] for s in corpus.sentences()]
    _write_lines(P("splitter.txt"), mine(sentences))
    run.call([qxtrie, "compile", "--splitter", P("splitter.txt"), P("splitter.trie")])
    run.done()

    paths = {"main": P("main.trie"), "tags": P("tags.trie"), "suffix": P("suffix.rules"),
             "prefix": P("prefix.rules"), "ending": P("ending.rules"), "dash": P("dash.rules"),
             "split": P("splitter.trie")}
    learn_paths = {k: L(os.path.basename(v)) if k != "split" else v for k, v in paths.items()}

    run.step("training events (sentag -learn)")
    _write_lines(W("learn.xml"), resource_xml(learn_paths, tokenizer, classes, [], a.guessers))
    learn_argv = [sentag, "-q", ".*/doc", "-qs", ".*/p", "-qw", ".*/W", "-learn", "-kpos_attr", "C", W("learn.xml")]
    with open(W("train.events"), "wb") as f:
        run.call(learn_argv + [W("train.gold.xml")], stdout=f)
    if dev:
        with open(W("dev.events"), "wb") as f:
            run.call(learn_argv + [W("dev.gold.xml")], stdout=f)
    run.done()

    threads = ["--threads", str(a.threads)] if a.threads else []
    heldout = ["--heldout", W("dev.events")] if dev else []
    quiet = ["--quiet"] if a.quiet else []

    run.step("observation model (maximum entropy)")
    if not (a.keep_models and os.path.exists(P("observ.mec"))):
        conjoin = [x for pair in OBSERV_CONJUNCTIONS for x in ("--conjoin",) + pair]
        run.call([metrain, "--kind", "observation", "--l2", str(a.observ_l2), "--cutoff", str(a.observ_cutoff),
                  "--iterations", str(a.observ_iterations)] + conjoin + threads + heldout + quiet
                 + [W("train.events"), W("observ.me")])
        run.call([qxmodel, "compile", W("observ.me"), P("observ.mec")])
    run.done()

    run.step("transition model (maximum entropy)")
    if not (a.keep_models and os.path.exists(P("transit.mec"))):
        conjoin = [x for pair in TRANSIT_CONJUNCTIONS for x in ("--conjoin",) + pair]
        only = [x for f in TRANSIT_FEATURES for x in ("--only", f)]
        run.call([metrain, "--kind", "transition", "--l2", str(a.transit_l2), "--cutoff", str(a.transit_cutoff),
                  "--iterations", str(a.transit_iterations)] + only + conjoin + threads + heldout + quiet
                 + [W("train.events"), W("transit.me")])
        run.call([qxmodel, "compile", W("transit.me"), P("transit.mec")])
    run.done()

    run.step("direct models")
    tags, features = _event_features(W("train.events"))
    keys = _model_keys(W("transit.me"))
    _job(W("bi.job"), keys, [f for f in features if f.startswith("1:TAG=")])
    _job(W("uni.job"), keys, ["[b]"])
    words = [f for f in features if f.startswith("X=") and not f.endswith(":1")]
    _job(W("wrd.job"), keys, words)
    _job(W("acap.job"), keys, words + ["S=Y"], obligatory="^S=Y$")
    thr = str(a.word_threshold)
    run.call([qxmodel, "train", W("bi.job"), W("train.events"), P("transit-bi.dm")])
    run.call([qxmodel, "train", W("uni.job"), W("train.events"), P("transit-uni.dm")])
    run.call([qxmodel, "train", W("wrd.job"), W("train.events"), P("observ-wrd.dm"), "-threshold", thr, "-per-key"])
    run.call([qxmodel, "train", W("acap.job"), W("train.events"), P("observ-acap.dm"), "-threshold", thr, "-per-key"])
    run.done()

    models = [("transit-tri", P("transit.mec")), ("observ", P("observ.mec")),
              ("transit-bi", P("transit-bi.dm")), ("transit-uni", P("transit-uni.dm")),
              ("observ-wrd", P("observ-wrd.dm")), ("observ-acap", P("observ-acap.dm"))]
    models = [(m, f) for m, f in models if m in USED_MODELS]
    _write_lines(P("sentag.xml"), resource_xml(paths, tokenizer, classes, models, a.guessers))
    # The same with place-holders, for a build that installs the files elsewhere.
    holder = lambda path: "@QX_RESOURCE_DIR@/" + os.path.basename(path)
    _write_lines(P("sentag.xml.in"), resource_xml({k: holder(v) for k, v in paths.items()}, "@QX_TOKENIZER@",
                                                 classes, [(m, holder(f)) for m, f in models], a.guessers))

    total = time.monotonic() - run.start
    if not a.quiet:
        print("sentag-train: summary", file=sys.stderr)
        for name, dt in run.times:
            print(f"  {name:40s} {dt:7.1f} s", file=sys.stderr)
        for name in sorted(os.listdir(out)):
            path = P(name)
            if os.path.isfile(path):
                print(f"  {name:40s} {os.path.getsize(path):10d} bytes", file=sys.stderr)
        print(f"  total {total:.1f} s", file=sys.stderr)
    return 0


def _model_keys(me_text):
    """The KEYS= of a text model (the tag order every model must share)."""
    with open(me_text, encoding="utf-8") as f:
        for line in f:
            if line.startswith("KEYS="):
                inner = line.split('"', 1)[1].rsplit('"', 1)[0]
                return [re.sub(r"\\(.)", r"\1", k) for k in inner.split()]
    raise CorpusError(f"{me_text}: no KEYS=")


def _default_tokenizer():
    # The source tree (tools/corpus/qxcorpus/train.py), or an installed bin/sentag-train.
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))))
    here = os.path.dirname(os.path.realpath(sys.argv[0]))
    for c in (os.path.join(root, "resources", "en", "tokenizer-treebank.xml"),
              os.path.join(here, "..", "share", "qxtools", "en", "tokenizer-treebank.xml")):
        if os.path.isfile(c):
            return c
    raise CorpusError("no tokenizer rules found (give --tokenizer)")
