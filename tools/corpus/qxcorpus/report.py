"""Plain-text and JSON forms of a score result."""

import json

PERIOD_NAMES = {".": "full stop", "A": "abbreviation", "*": "abbreviation ending a sentence",
                "P": "period inside a sentence"}


def pct(x):
    return "n/a" if x is None else f"{100 * x:.2f}"


def _prf_line(s):
    return (f"P {pct(s['precision'])}  R {pct(s['recall'])}  F1 {pct(s['f1'])}"
            f"  (gold {s['gold']}, predicted {s['predicted']}, correct {s['correct']})")


def _ratio(s):
    return f"{pct(s['accuracy']):>6}  ({s['correct']}/{s['total']})"


def to_json(result):
    return json.dumps(result, indent=1, ensure_ascii=False) + "\n"


def to_text(result, per_tag=False):
    out = []
    w = out.append
    w(f"gold        {result['gold']}")
    w(f"prediction  {result['prediction']}")
    w(f"{result['paragraphs']} paragraphs, {result['sentences']} sentences")
    w("")
    w(f"tokens            {_prf_line(result['tokens'])}")
    if result["untokenized_text_runs"]:
        w(f"                  {result['untokenized_text_runs']} runs of text outside token elements")
    pos = result["pos"]
    if pos is None:
        w("POS               n/a (no tags in the prediction)")
    else:
        w(f"POS               accuracy {_ratio(pos['all'])} of gold tokens;"
          f" {pct(pos['matched']['accuracy'])} of matched tokens")
        if pos["unknown"] is not None:
            w(f"  unknown words   accuracy {_ratio(pos['unknown'])}")
    sb = result["sentence_breaks"]
    if sb is None:
        w("sentence breaks   n/a (no sentence elements in the prediction)")
    else:
        w(f"sentence breaks   all                {_prf_line(sb['all'])}")
        w(f"                  inside paragraphs  {_prf_line(sb['inside_paragraphs'])}")
        if "after_final_punctuation" in sb:
            w(f"                  after . ! ?        {_prf_line(sb['after_final_punctuation'])}")
    per = result["periods"]
    if per is None:
        w("periods           n/a (no period decisions in the prediction)")
    else:
        w(f"periods           accuracy {_ratio(per['all'])}")
        for t, s in per["per_type"].items():
            if s["total"]:
                w(f"  {t}  {PERIOD_NAMES[t]:<32} {_ratio(s)}")
    if pos is not None and per_tag:
        w("")
        w("per tag")
        w(f"  {'tag':<8} {'gold':>6} {'predicted':>9} {'precision':>9} {'recall':>7}")
        for tag, t in pos["per_tag"].items():
            w(f"  {tag:<8} {t['gold']:>6} {t['predicted']:>9} {pct(t['precision']):>9} {pct(t['recall']):>7}")
    if pos is not None and pos["confusions"]:
        w("")
        w("most frequent tag confusions")
        w(f"  {'gold':<8} {'predicted':<10} {'count':>6} {'share':>7}")
        for c in pos["confusions"]:
            w(f"  {c['gold']:<8} {c['predicted']:<10} {c['count']:>6} {pct(c['share']):>7}")
    if result["worst_sentences"]:
        w("")
        w("worst sentences")
        for i, s in enumerate(result["worst_sentences"], 1):
            noun = "error" if s["errors"] == 1 else "errors"
            w(f"  {i}. {s['sent_id'] or '?'} ({s['errors']} {noun}): {s['text']}")
            for d in s["details"]:
                w(f"       - {d}")
    return "\n".join(out) + "\n"
