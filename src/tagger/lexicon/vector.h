// The Vector container family in one include: the abstract `Vector`
// (vector_base.h), the growable arrays `DVector` and `SDVector`
// (vector_array.h) and the string vectors `IVector` and `HIVector`
// (vector_strings.h).
#pragma once

#include "tagger/lexicon/vector_base.h"
#include "tagger/lexicon/vector_array.h"
#include "tagger/lexicon/vector_strings.h"
