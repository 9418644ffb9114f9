// sentag on documents: the two passes over the paragraphs, the attributes
// written, titles and sentences, -std_form, -nws, -kpos_attr, learn mode,
// and input and output failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sentag_run.h"

namespace {

using sentag_test::kBanner;
using sentag_test::Result;
using sentag_test::SentagDir;

const std::vector<std::string> kQueries = {"-q", ".*/doc", "-qs", ".*/p"};

Result RunOn(const SentagDir& dir, const std::string& doc, std::vector<std::string> options) {
  dir.write("in.xml", "<?xml version='1.0'?>\n" + doc + "\n");
  options.insert(options.end(), kQueries.begin(), kQueries.end());
  options.push_back("resource.xml");
  options.push_back("in.xml");
  return dir.sentag(options);
}

TEST(SentagPipeline, PlainRun) {
  SentagDir dir;
  Result r = RunOn(dir, "<doc><p>The cat sat on the mat. It ran home.</p></doc>", {"-sent", "S"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << r.out;
}

}  // namespace
