// Shared by the lexicon, guesser and strategy tests: rule and lexicon files in
// a scratch folder, and configuration elements built in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "xmldoc/api/doctype.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/memory.h"

// A scratch folder removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("lexsys_") + (info ? std::string(info->test_suite_name()) + "_" + info->name() : "x");
    for (char& c : leaf)
      if (c == '/') c = '_';
    dir_ = std::filesystem::path(QX_BINARY_DIR) / "test_scratch" / leaf;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() { std::filesystem::remove_all(dir_); }

  // Writes text to the file name in the folder; returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// An element to build: name, attributes, an optional text and children.
struct ElementDecl {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  const char* text = nullptr;
  std::vector<ElementDecl> children;
};

// Builds element trees in a fresh XML doctype, declaring names on the way.
class ItemBuilder {
 public:
  ItemBuilder() {
    previous_names_ = VYLInitNames(VYL_use_names);
    doctype_ = NewXMLDoctype();
  }
  ~ItemBuilder() {
    for (VYL_Item* item : built_) FreeItem(item);
    FreeDoctype(doctype_);
    VYLInitNames(previous_names_);
  }
  ItemBuilder(const ItemBuilder&) = delete;
  ItemBuilder& operator=(const ItemBuilder&) = delete;

  // Declares an attribute of the element with a default value.
  void declare_default(const std::string& element, const std::string& attribute, const std::string& value) {
    DeclareElement(doctype_, element.c_str(), 0, VYL_Content_mixed);
    VYL_ElementSummary_I* summary = FindElementByName(doctype_, element.c_str());
    VYL_AttributeSummary_I* s = nullptr;
    kept_.push_back(value);
    DeclareAttr(doctype_, attribute.c_str(), 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_optional, kept_.back().c_str(),
                summary, &s);
  }

  VYL_Item* build(const ElementDecl& decl) {
    VYL_Item* item = make(decl);
    built_.push_back(item);
    return item;
  }

 private:
  static Char* copy(const std::string& s) {
    Char* d = static_cast<Char*>(salloc(s.size() + 1));
    std::memcpy(d, s.c_str(), s.size() + 1);
    return d;
  }

  VYL_Item* make(const ElementDecl& decl) {
    DeclareElement(doctype_, decl.name.c_str(), 0, VYL_Content_mixed);
    VYL_ElementSummary_I* summary = FindElementByName(doctype_, decl.name.c_str());
    // Attributes are declared first, so that the item sees them all.
    std::vector<const Char*> names;
    for (const auto& attribute : decl.attributes) {
      const Char* unique = AttrUniqueName(doctype_, attribute.first.c_str(), 0);
      if (!unique || !FindAttrSpec(summary, doctype_, unique)) {
        VYL_AttributeSummary_I* s = nullptr;
        unique = DeclareAttr(doctype_, attribute.first.c_str(), 0, VYL_Dec_cdata, nullptr, 0, VYL_defval_implied,
                             nullptr, summary, &s);
      }
      names.push_back(unique);
    }
    VYL_Item* item = NewNullVYLItem(doctype_, decl.name.c_str(), 0);
    for (size_t i = 0; i < names.size(); ++i) NewAttrVal(item, names[i], copy(decl.attributes[i].second));
    if (decl.text) AddTextData(item, copy(decl.text), nullptr);
    for (const ElementDecl& child : decl.children) AddItemToEnd(item, make(child));
    return item;
  }

  VYL_Name_Behaviour previous_names_;
  VYL_Doctype_I* doctype_ = nullptr;
  std::vector<VYL_Item*> built_;
  std::deque<std::string> kept_;
};
