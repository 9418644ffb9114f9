"""Reading the training events that sentag -learn writes, one a line:
<S A='TAG'><f>TAG</f> <f>feature</f> ... </S>  (the first <f> repeats the tag)."""


def parse_event(line):
    """(tag, features) of one event line, or None."""
    if not line.startswith("<S A="):
        return None
    quote = line[5:6]
    end = line.find(quote + ">", 6)
    if end < 0:
        return None
    tag = line[6:end]
    rest = line[end + 2:]
    feats = []
    pos = 0
    while True:
        start = rest.find("<f>", pos)
        if start < 0:
            break
        stop = rest.find("</f>", start + 3)
        if stop < 0:
            break
        feats.append(rest[start + 3:stop])
        pos = stop + 4
    return tag, feats[1:]


def read_events(path):
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            e = parse_event(line)
            if e:
                yield e
