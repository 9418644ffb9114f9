"""The HTML report: one self-contained page (inline style, no script, no
fetched resource, a content security policy that forbids any), with the
summary, a heat map of the tag confusion matrix (one cell per tag pair seen),
per-tag precision and recall bars, the period types and the worst sentences."""

import math
from html import escape

from .report import PERIOD_NAMES, pct

STYLE = """
body{font-family:sans-serif;margin:2em;color:#222;max-width:90em}
h1{font-size:1.4em} h2{font-size:1.15em;margin-top:2em}
table{border-collapse:collapse} td,th{padding:2px 6px;text-align:right}
table.summary td:first-child,table.summary th:first-child{text-align:left}
table.heat{font-size:11px} table.heat td{width:2.6em;height:1.6em;border:1px solid #eee}
table.heat th.col{writing-mode:vertical-rl;transform:rotate(180deg);vertical-align:bottom}
td.hm{color:#000} td.diag{outline:1px solid #5578a8}
.bars td{text-align:left} .bar{display:inline-block;height:.8em;vertical-align:middle}
.bar.p{background:#4a7fc1} .bar.r{background:#d08a2d} .track{display:inline-block;width:12em;background:#eee}
.err{color:#a33} .muted{color:#777} li{margin-bottom:.4em}
"""


def _cell_colour(count, top, diagonal):
    a = 0.15 + 0.85 * math.log1p(count) / math.log1p(top) if top else 0.15
    return f"rgba(50,110,190,{a:.2f})" if diagonal else f"rgba(200,40,40,{a:.2f})"


def _summary(result):
    rows = []
    t = result["tokens"]
    rows.append(("tokens: precision / recall / F1",
                 f"{pct(t['precision'])} / {pct(t['recall'])} / {pct(t['f1'])}",
                 f"gold {t['gold']}, predicted {t['predicted']}, correct {t['correct']}"))
    pos = result["pos"]
    if pos:
        rows.append(("POS accuracy, all gold tokens", pct(pos["all"]["accuracy"]),
                     f"{pos['all']['correct']}/{pos['all']['total']}"))
        rows.append(("POS accuracy, matched tokens", pct(pos["matched"]["accuracy"]),
                     f"{pos['matched']['correct']}/{pos['matched']['total']}"))
        if pos["unknown"]:
            u = pos["unknown"]
            rows.append(("POS accuracy, unknown words", pct(u["accuracy"]), f"{u['correct']}/{u['total']}"))
    sb = result["sentence_breaks"]
    if sb:
        for key, label in (("all", "all"), ("inside_paragraphs", "inside paragraphs")):
            s = sb[key]
            rows.append((f"sentence breaks, {label}: P / R / F1",
                         f"{pct(s['precision'])} / {pct(s['recall'])} / {pct(s['f1'])}",
                         f"gold {s['gold']}, predicted {s['predicted']}, correct {s['correct']}"))
    per = result["periods"]
    if per:
        rows.append(("period types", pct(per["all"]["accuracy"]),
                     f"{per['all']['correct']}/{per['all']['total']}"))
    for part, label, why in (("pos", "POS accuracy", "no tags in the prediction"),
                             ("sentence_breaks", "sentence breaks", "no sentence elements in the prediction"),
                             ("periods", "period types", "no period decisions in the prediction")):
        if result[part] is None:
            rows.append((label, "n/a", why))
    body = "".join(f"<tr><td>{escape(a)}</td><td>{escape(b)}</td><td class='muted'>{escape(c)}</td></tr>"
                   for a, b, c in rows)
    return f"<table class='summary'><tr><th>measure</th><th>value</th><th>counts</th></tr>{body}</table>"


def _heat_map(pos):
    pairs = {(c["gold"], c["predicted"]): c["count"] for c in pos["matrix"]}
    gold_freq = {}
    for (g, _), c in pairs.items():
        gold_freq[g] = gold_freq.get(g, 0) + c
    tags = sorted({g for g, _ in pairs} | {p for _, p in pairs}, key=lambda t: (-gold_freq.get(t, 0), t))
    top_diag = max((c for (g, p), c in pairs.items() if g == p), default=0)
    top_off = max((c for (g, p), c in pairs.items() if g != p), default=0)
    head = "".join(f"<th class='col' scope='col'>{escape(t)}</th>" for t in tags)
    rows = []
    for g in tags:
        cells = []
        for p in tags:
            c = pairs.get((g, p))
            if c is None:
                cells.append("<td></td>")
                continue
            diag = g == p
            cls = "hm diag" if diag else "hm"
            colour = _cell_colour(c, top_diag if diag else top_off, diag)
            title = f"gold {g}, predicted {p}: {c}"
            cells.append(f"<td class='{cls}' data-gold='{escape(g)}' data-pred='{escape(p)}' "
                         f"title='{escape(title)}' style='background:{colour}'>{c}</td>")
        rows.append(f"<tr><th scope='row'>{escape(g)}</th>{''.join(cells)}</tr>")
    return (f"<p class='muted'>Rows: gold tag; columns: predicted tag; matched tokens only. "
            f"Blue: agreement, red: confusion; shade by the logarithm of the count.</p>"
            f"<table class='heat' id='heatmap'><tr><th>gold \\ predicted</th>{head}</tr>{''.join(rows)}</table>")


def _bars(pos):
    rows = []
    for tag, s in pos["per_tag"].items():
        def bar(x, kind):
            width = 0 if x is None else 100 * x
            return (f"<span class='track'><span class='bar {kind}' style='width:{width:.1f}%'></span></span>"
                    f" {pct(x)}")
        rows.append(f"<tr><td>{escape(tag)}</td><td>{s['gold']}</td><td>{s['predicted']}</td>"
                    f"<td>{bar(s['precision'], 'p')}</td><td>{bar(s['recall'], 'r')}</td></tr>")
    return ("<table class='bars' id='tagbars'><tr><th>tag</th><th>gold</th><th>predicted</th>"
            "<th>precision</th><th>recall</th></tr>" + "".join(rows) + "</table>")


def _confusions(pos):
    rows = "".join(f"<tr><td>{escape(c['gold'])}</td><td>{escape(c['predicted'])}</td>"
                   f"<td>{c['count']}</td><td>{pct(c['share'])}</td></tr>" for c in pos["confusions"])
    return f"<table><tr><th>gold</th><th>predicted</th><th>count</th><th>share of errors</th></tr>{rows}</table>"


def _periods(per):
    rows = "".join(f"<tr><td>{escape(t)}</td><td style='text-align:left'>{escape(PERIOD_NAMES[t])}</td>"
                   f"<td>{s['total']}</td><td>{s['correct']}</td><td>{pct(s['accuracy'])}</td></tr>"
                   for t, s in per["per_type"].items() if s["total"])
    conf = "".join(f"<li>gold {escape(c['gold'])}, predicted {escape(c['predicted'])}: {c['count']}</li>"
                   for c in per["confusions"])
    return (f"<table><tr><th>type</th><th>meaning</th><th>gold</th><th>correct</th><th>accuracy</th></tr>"
            f"{rows}</table>" + (f"<ul>{conf}</ul>" if conf else ""))


def _worst(result):
    items = []
    for s in result["worst_sentences"]:
        details = "".join(f"<li class='err'>{escape(d)}</li>" for d in s["details"])
        noun = "error" if s["errors"] == 1 else "errors"
        items.append(f"<li><b>{escape(s['sent_id'] or '?')}</b> ({s['errors']} {noun}): "
                     f"{escape(s['text'] or '')}<ul>{details}</ul></li>")
    return f"<ol>{''.join(items)}</ol>" if items else "<p>No errors.</p>"


def to_html(result):
    parts = [
        "<!DOCTYPE html><html lang='en'><head><meta charset='utf-8'>",
        "<meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; style-src 'unsafe-inline'\">",
        f"<title>sentag-eval: {escape(result['prediction'])}</title><style>{STYLE}</style></head><body>",
        "<h1>sentag-eval report</h1>",
        f"<p>gold <code>{escape(result['gold'])}</code>, prediction <code>{escape(result['prediction'])}</code>; "
        f"{result['paragraphs']} paragraphs, {result['sentences']} sentences</p>",
        "<h2>Summary</h2>", _summary(result),
    ]
    pos = result["pos"]
    if pos:
        parts += ["<h2>Tag confusion matrix</h2>", _heat_map(pos),
                  "<h2>Per-tag precision and recall</h2>", _bars(pos)]
        if pos["confusions"]:
            parts += ["<h2>Most frequent confusions</h2>", _confusions(pos)]
    if result["periods"]:
        parts += ["<h2>Period types</h2>", _periods(result["periods"])]
    parts += ["<h2>Worst sentences</h2>", _worst(result), "</body></html>\n"]
    return "".join(parts)
