// The host's parser of declarations, on a table of good and bad texts.
#include <gtest/gtest.h>

#include "oskhost/Declaration.h"

namespace {

using oskhost::ParseConstant;
using oskhost::ParseDeclaration;
using oskhost::TypeKind;

// One row of the table of texts that must parse, with the three parts each one must yield.
struct Good {
  const char* text;
  const char* name;
  const char* signature;   // parameter types as the overload key
  const char* result;      // "" for none
};

// Types are lowercased and joined by commas without spaces, with an "assigns" prefix kept and
// blanks dropped; "LenB( s as string ) as integer" gives "string". The result keeps its own case,
// and text keeps the input verbatim.
TEST(Declarations, GoodOnesParse) {
  const Good cases[] = {
      {"Clear()", "Clear", "", ""},
      {"Count() as Integer", "Count", "", "Integer"},
      {"Add(key as Variant,value as Object)", "Add", "variant,object", ""},
      {"Item(key as Variant) as Object", "Item", "variant", "Object"},
      {"Operator_Subscript(index as UInt64,assigns value as Boolean)", "Operator_Subscript",
       "uint64,assigns boolean", ""},
      {"LenB( s as string ) as integer", "LenB", "string", "integer"},
      {"Constructor(comparer as IVariantComparer)", "Constructor", "ivariantcomparer", ""},
      {"Remove(where as UInt64,count as Int64)", "Remove", "uint64,int64", ""},
      {"Iterator() as Iterator", "Iterator", "", "Iterator"},
  };
  for (const Good& c : cases) {
    std::string why;
    auto decl = ParseDeclaration(c.text, &why);
    ASSERT_TRUE(decl) << c.text << ": " << why;
    EXPECT_EQ(decl->name, c.name) << c.text;
    EXPECT_EQ(decl->Signature(), c.signature) << c.text;
    EXPECT_EQ(decl->result ? decl->result->name : "", c.result) << c.text;
    EXPECT_EQ(decl->text, c.text);
  }
}

TEST(Declarations, TypesMapToHowValuesTravel) {
  // Variant and IIterator both travel as Object; only builtin tells the host's own type from a
  // registered interface.
  auto decl = ParseDeclaration("F(a as Integer,b as Int64,c as Boolean,d as String,e as Variant,f as IIterator)");
  ASSERT_TRUE(decl);
  const TypeKind kinds[] = {TypeKind::Integer, TypeKind::Int64, TypeKind::Boolean,
                            TypeKind::String,  TypeKind::Object, TypeKind::Object};
  for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(decl->params[i].type.kind, kinds[i]) << i;
  EXPECT_TRUE(decl->params[4].type.builtin);   // Variant is the host's own
  EXPECT_FALSE(decl->params[5].type.builtin);  // interfaces are checked against the registry
  // Integer is as wide as a pointer: 8 bytes on a 64-bit target, 4 on a 32-bit one.
  EXPECT_EQ(oskhost::TypeWidth(TypeKind::Integer), sizeof(void*));
  EXPECT_EQ(oskhost::TypeWidth(TypeKind::Boolean), 1u);
}

TEST(Declarations, BadOnesSayWhatIsWrong) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "does not start with a name"},
      {"(a as Integer)", "does not start with a name"},
      {"Add", "missing '('"},
      {"Add(item Object)", "missing 'as' after parameter 'item'"},
      {"Add(item as )", "missing type name"},
      {"Add(item as Object", "expected ',' or ')'"},
      {"Add(item as Object,)", "missing parameter name"},
      {"Add(assigns v as Object,w as Object)", "only the last parameter"},
      {"Count() Integer", "missing 'as' after the result"},
      {"Count() as Integer extra", "unexpected text after the result type"},
      {"Count() as", "missing type name after 'as' in the result"},
  };
  // Each reason is matched as a substring, so it may carry more text than the table gives.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseDeclaration(c.first, &why)) << c.first;
    EXPECT_NE(why.find(c.second), std::string::npos) << c.first << " -> " << why;
  }
}

TEST(Declarations, Constants) {
  // The name and the value are split at '=' with the blanks trimmed, and the value stays text; an
  // empty side or a missing '=' fails.
  auto constant = ParseConstant("IntegerCompareProc = 0");
  ASSERT_TRUE(constant);
  EXPECT_EQ(constant->name, "IntegerCompareProc");
  EXPECT_EQ(constant->value, "0");
  EXPECT_FALSE(ParseConstant("NoValue ="));
  EXPECT_FALSE(ParseConstant("NoEquals 1"));
  EXPECT_FALSE(ParseConstant("= 1"));
}

}  // namespace
