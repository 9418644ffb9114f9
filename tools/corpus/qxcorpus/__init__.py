"""Corpus tools: CoNLL-U reading and writing, conversion to and from the
annotated XML of segmark and sentag, and the sentag-eval scorer."""
