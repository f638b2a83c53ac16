// The JSON tree: jansson values unpacked into objects, arrays and value entries.
#include <jansson.h>

#include <string>

#include "net/json.h"
#include "support/fixture.h"
#include "tests/net/github_util.h"

namespace {

// Tests unpack JSON text straight into the record's own tree, without a server or a fetch. The
// tree can be filled several times in one test, and array and object give typed access to its
// current content.
class JsonTree : public NPdataTest {
 protected:
  void SetUp() override {
    NPdataTest::SetUp();
    npTestNoKeys();
    root_ = &data_->io.json;
  }
  void TearDown() override {
    // The tree must be freed before the base tears down, because root_ points into the record.
    npJSONfreeTree(root_);
    NPdataTest::TearDown();
  }
  // Parses text as the root and unpacks it.
  void unpack(const std::string& text) {
    // Drops the tree of an earlier call, so a test can unpack in a loop.
    npJSONfreeTree(root_);
    json_error_t error;
    // json_loads returns null on malformed text and puts the reason into error, which the next
    // check prints.
    root_->root = json_loads(text.c_str(), 0, &error);
    ASSERT_NE(root_->root, nullptr) << error.text;
    ASSERT_EQ(npjsonUnpackRoot(root_, data_), 0);
  }
  // The unpacked root is an untyped pointer, and isArray tells which cast is valid. Each accessor
  // returns null for the other kind, so a null check also checks the kind.
  NPjsonArray* array() { return root_->isArray ? (NPjsonArray*)root_->unpacked : nullptr; }
  NPjsonObject* object() { return root_->isArray ? nullptr : (NPjsonObject*)root_->unpacked; }
  NPjsonRoot* root_ = nullptr;
};

// Makes each value equal to its position: objectOf(2) gives {"k0":0,"k1":1}, and 0 pairs give {}.
std::string objectOf(int pairs) {
  std::string text = "{";
  for (int i = 0; i < pairs; i++) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

TEST_F(JsonTree, EmptyArrayIsAnArrayOfNoElements) {
  unpack("[\n\n]");
  ASSERT_NE(array(), nullptr);
  EXPECT_EQ(root_->isArray, 1);
  EXPECT_EQ(array()->count, 0);
  // Called directly, the array unpacker returns -10 for the empty array that the root unpacker
  // accepted with 0. A value that is no array, or null, gives -11.
  NPjsonArray fresh = {};
  EXPECT_EQ(npJSONunpackArray(root_, &fresh, (json_t*)root_->root, data_), -10);
  json_t* notArray = json_object();
  EXPECT_EQ(npJSONunpackArray(root_, &fresh, notArray, data_), -11);
  EXPECT_EQ(npJSONunpackArray(root_, &fresh, nullptr, data_), -11);
  // json_object returned a reference that the test owns, so the test must release it.
  json_decref(notArray);
}

TEST_F(JsonTree, ObjectsKeepEveryPairInOrder) {
  // The sizes step across 30 one pair at a time and then go well past it; no pair may be lost at
  // any of them.
  for (int pairs : {29, 30, 31, 45}) {
    SCOPED_TRACE(pairs);
    unpack(objectOf(pairs));
    NPjsonObject* o = object();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->numNameValuePairs, pairs);
    for (int i = 0; i < pairs; i++) {
      std::string key = "k" + std::to_string(i);
      ASSERT_EQ(npJSONkeyIndex(o, key.c_str()), i);
      // No value in the object is -1, so a result that was never written can't pass.
      long long v = -1;
      ASSERT_TRUE(npJSONinteger(o, key.c_str(), &v));
      EXPECT_EQ(v, i);
    }
    EXPECT_EQ(npJSONkeyIndex(o, "K1"), -1);  // keys are case-sensitive
    EXPECT_EQ(npJSONkeyIndex(o, "absent"), -1);
  }
  EXPECT_EQ(npJSONkeyIndex(nullptr, "k0"), -1);
  EXPECT_EQ(out_->text().find("err 8322"), std::string::npos);
}

TEST_F(JsonTree, ValuesOfEveryTypeInObjectsAndArrays) {
  // The integers show any loss of width: cut to 32 bits, 4294967301 would become 5, and
  // -9007199254740993 is -(2^53 + 1), which a double can't hold exactly.
  unpack("{\"big\":4294967301,\"low\":-9007199254740993,\"real\":2.5,\"after\":\"x\","
         "\"yes\":true,\"no\":false,\"none\":null,\"inner\":{\"a\":1},\"list\":[1.5,true,null,\"s\",[]]}");
  NPjsonObject* o = object();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->numNameValuePairs, 9);
  long long v = 0;
  ASSERT_TRUE(npJSONinteger(o, "big", &v));
  EXPECT_EQ(v, 4294967301LL);  // 2^32 + 5, all 64 bits
  ASSERT_TRUE(npJSONinteger(o, "low", &v));
  EXPECT_EQ(v, -9007199254740993LL);
  const NPjsonValue* real = npJSONvalue(o, "real");
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->type, JSON_REAL);
  ASSERT_NE(real->data, nullptr);
  EXPECT_EQ(*(double*)real->data, 2.5);
  EXPECT_STREQ(npJSONtext(o, "after"), "x");  // pairs after a real are kept
  // Starts at 7, which is neither flag value, so the check shows that the call wrote it.
  unsigned char flag = 7;
  ASSERT_TRUE(npJSONflag(o, "yes", &flag));
  EXPECT_EQ(flag, 1);
  ASSERT_TRUE(npJSONflag(o, "no", &flag));
  EXPECT_EQ(flag, 0);
  // A null still has an entry, only without data, which sets it apart from an absent key.
  const NPjsonValue* none = npJSONvalue(o, "none");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->type, JSON_NULL);
  EXPECT_EQ(none->data, nullptr);
  EXPECT_EQ(npJSONtext(o, "none"), nullptr);
  EXPECT_FALSE(npJSONinteger(o, "after", &v));  // a text is no number
  const NPjsonObject* inner = npJSONobject(o, "inner");
  ASSERT_NE(inner, nullptr);
  // An object held by another object has no parent; the parent link leads to an enclosing array,
  // as the nested list below shows.
  EXPECT_EQ(inner->parent, nullptr);
  EXPECT_EQ(npJSONkeyIndex(inner, "a"), 0);

  const NPjsonArray* list = npJSONarray(o, "list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 5);
  EXPECT_EQ(list->elements[0]->type, JSON_REAL);
  EXPECT_EQ(*(double*)list->elements[0]->data, 1.5);
  EXPECT_EQ(list->elements[1]->type, JSON_TRUE);
  EXPECT_EQ(*(unsigned char*)list->elements[1]->data, 1);
  EXPECT_EQ(list->elements[2]->type, JSON_NULL);
  EXPECT_EQ(list->elements[2]->data, nullptr);
  EXPECT_STREQ((const char*)list->elements[3]->data, "s");
  ASSERT_EQ(list->elements[4]->type, JSON_ARRAY);
  const NPjsonArray* empty = (const NPjsonArray*)list->elements[4]->data;
  EXPECT_EQ(empty->count, 0);
  EXPECT_EQ(empty->parent, list);
  EXPECT_EQ(out_->text().find("8316"), std::string::npos) << out_->text();
}

TEST_F(JsonTree, ArrayElementsKnowTheirArray) {
  unpack("[{\"n\":1},{\"n\":2.75},[3]]");
  NPjsonArray* a = array();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 3);
  const NPjsonObject* first = (const NPjsonObject*)a->elements[0]->data;
  // Objects and arrays that are elements both point back to the array holding them.
  EXPECT_EQ(first->parent, a);
  const NPjsonObject* second = (const NPjsonObject*)a->elements[1]->data;
  EXPECT_EQ(*(double*)npJSONvalue(second, "n")->data, 2.75);
  EXPECT_EQ(out_->text().find("err 8305"), std::string::npos);  // an object with a real unpacks
  const NPjsonArray* third = (const NPjsonArray*)a->elements[2]->data;
  EXPECT_EQ(third->parent, a);
  EXPECT_EQ(third->count, 1);
}

TEST_F(JsonTree, LongArraysKeepTheirFirst1500Elements) {
  std::string text = "[";
  for (int i = 0; i < 1600; i++) text += (i ? "," : "") + std::to_string(i);
  unpack(text + "]");
  NPjsonArray* a = array();
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 1500);
  // Values equal their positions, so 1499 in the last slot shows that the first 1500 were kept in
  // order and the final 100 dropped.
  EXPECT_EQ(*(long long*)a->elements[1499]->data, 1499);
  EXPECT_NE(out_->text().find("warn 8301 - JSON array of 1600 elements, only the first 1500 are read"),
            std::string::npos);
}

TEST_F(JsonTree, ScalarRootsUnpackNothing) {
  // The root is set by hand because json_loads without flags accepts only an array or object at
  // the top.
  root_->root = json_string("text");
  // A result of 0 doesn't promise a tree: for a scalar, unpacked stays null.
  ASSERT_EQ(npjsonUnpackRoot(root_, data_), 0);
  EXPECT_EQ(root_->unpacked, nullptr);
  EXPECT_EQ(root_->isArray, 0);
}

}  // namespace
