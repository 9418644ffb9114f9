// Backward reachability over predecessor lists, shared by trimming,
// minimisation and the prefix closure: from a set of marked states (the
// accepting ones, as a rule), mark every state that leads to one of them.
#ifndef QX_FSA_REACH_H
#define QX_FSA_REACH_H

#include <cstdint>
#include <vector>

// preds[t] lists the states with a transition to t (repeats are harmless).
// On return marked[s] is 1 for every state s from which an initially
// marked state can be reached in zero or more transitions.
inline void MarkBackward(const std::vector<std::vector<int32_t>>& preds, std::vector<char>& marked) {
  std::vector<int32_t> todo;
  for (size_t s = 0; s < marked.size(); ++s)
    if (marked[s]) todo.push_back(static_cast<int32_t>(s));
  while (!todo.empty()) {
    const int32_t t = todo.back();
    todo.pop_back();
    for (int32_t s : preds[static_cast<size_t>(t)])
      if (!marked[static_cast<size_t>(s)]) {
        marked[static_cast<size_t>(s)] = 1;
        todo.push_back(s);
      }
  }
}

#endif  // QX_FSA_REACH_H
