/*
 * Turns a parsed jansson document into a tree of objects and arrays, looks up values in it by key,
 * and frees it. npjsonUnpackRoot picks the shape of the top value, then the object and array
 * unpackers call each other down through the nesting. Numbers and booleans are copied to the heap,
 * but keys and strings stay in jansson's memory, so the tree can be read only while the jansson
 * root is held. npJSONfreeTree gives up both together. The readers check the stored type before
 * casting, and report a missing key and a wrong type alike.
 */
#include "net/json.h"

#include <stdlib.h>
#include <string.h>

#include "core/msg.h"

static_assert(sizeof(json_error_t) <= kNPjsonErrorBytes, "room for jansson's error record");
// Integers are copied into a long long and read back through that type, so the sizes must agree.
static_assert(sizeof(json_int_t) == sizeof(long long), "jansson integers are 64-bit");

namespace {

// A heap copy of a scalar; NULL when it cannot be had.
template <typename T>
T* heapCopy(T value) {
  T* box = (T*)malloc(sizeof(T));
  if (box) *box = value;
  return box;
}

}  // namespace

// Puts a freshly allocated object into its empty state, so freeing it works even if unpacking
// stops before any key is stored.
NPjsonObject* npJSONinitObject(NPjsonArray* parent, NPjsonObject* object) {
  if (!object) return nullptr;
  object->parent = parent;
  object->numNameValuePairs = 0;
  object->keys = nullptr;
  object->values = nullptr;
  return object;
}

// Returns 0 when done, -10 for an empty array, -11 for a bad argument, -12 for an element that
// cannot be fetched, and -1 for a failed allocation or unknown type. After a failure, the elements
// counted so far remain valid and are freed with the tree.
int npJSONunpackArray(NPjsonRoot* root, NPjsonArray* array, json_t* jsonArray, NPdata* data) {
  if (!array || !jsonArray || !json_is_array(jsonArray)) return -11;
  array->count = 0;
  size_t n = json_array_size(jsonArray);
  if (n == 0) return -10;
  size_t stored = n;
  if (stored > (size_t)kNPjsonMaxElements) {
    npPrintf("warn 8301 - JSON array of %zu elements, only the first %d are read\n", n,
             kNPjsonMaxElements);
    stored = kNPjsonMaxElements;
  }
  array->elements = (NPjsonValue**)calloc(stored, sizeof(NPjsonValue*));
  if (!array->elements) {
    npPrintf("err 8302 - npJSONunpackArray malloc failed\n");
    return -1;
  }

  for (size_t i = 0; i < stored; i++) {
    NPjsonValue* entry = (NPjsonValue*)calloc(1, sizeof(NPjsonValue));
    if (!entry) {
      npPrintf("err 8302 - npJSONunpackArray malloc failed\n");
      return -1;
    }
    // No JSON type has this value. The real type is set only once the entry's data is in place.
    entry->type = -1;
    json_t* source = json_array_get(jsonArray, i);
    if (!source) {
      free(entry);
      return -12;
    }
    entry->source = source;
    int type = json_typeof(source);
    const char* failed = nullptr;
    switch (type) {
      case JSON_OBJECT: {
        NPjsonObject* object = (NPjsonObject*)malloc(sizeof(NPjsonObject));
        if (!object) {
          failed = "err 8304 - npJSONunpackArray malloc failed\n";
          break;
        }
        entry->data = npJSONinitObject(array, object);
        entry->type = type;
        array->elements[array->count++] = entry;  // stored first, so the tree's free finds it
        if (npJSONunpackObject(root, object, source, data) != 0) {
          npPrintf("err 8305 - npJSONunpackObject failed\n");  // fetched data never waits for a key
        }
        // Skips the shared ending below, which would store the same entry a second time.
        continue;
      }
      case JSON_ARRAY: {
        NPjsonArray* inner = (NPjsonArray*)calloc(1, sizeof(NPjsonArray));
        if (!inner) {
          failed = "err 8303 - npJSONunpackArray malloc failed\n";
          break;
        }
        inner->parent = array;
        entry->data = inner;
        entry->type = type;
        array->elements[array->count++] = entry;
        npJSONunpackArray(root, inner, source, data);  // what it read stays; no key wait
        continue;
      }
      case JSON_STRING:
        // Borrowed from jansson, not copied, which is why freeData leaves strings alone.
        entry->data = (void*)json_string_value(source);
        break;
      case JSON_INTEGER:
        entry->data = heapCopy<long long>(json_integer_value(source));
        if (!entry->data) failed = "err 8306 - npJSONunpackArray malloc failed\n";
        break;
      case JSON_REAL:
        entry->data = heapCopy<double>(json_real_value(source));
        if (!entry->data) failed = "err 8307 - npJSONunpackArray malloc failed\n";
        break;
      case JSON_TRUE:
        entry->data = heapCopy<unsigned char>(1);
        if (!entry->data) failed = "err 8308 - npJSONunpackArray malloc failed\n";
        break;
      case JSON_FALSE:
        entry->data = heapCopy<unsigned char>(0);
        if (!entry->data) failed = "err 8309 - npJSONunpackArray malloc failed\n";
        break;
      // A JSON null is stored too, with no data, so the elements after it keep their positions.
      case JSON_NULL:
        break;
      default:
        failed = "err 8310 - invalid json_type\n";
        break;
    }
    // Only an entry not yet in the array gets here, so the tree's free would never find it. It has
    // no data to release, and freeing the entry itself is enough.
    if (failed) {
      free(entry);
      npPrintf("%s", failed);
      return -1;
    }
    entry->type = type;
    array->elements[array->count++] = entry;
  }
  return 0;
}

// Fills keys and values as parallel arrays, so keys[i] names values[i]. Returns -1 when an
// allocation fails at this level, and 0 otherwise, including for an empty object. The results of
// nested objects and arrays are not passed up.
int npJSONunpackObject(NPjsonRoot* root, NPjsonObject* object, json_t* jsonObject, NPdata* data) {
  if (!root || !object || !jsonObject || !json_is_object(jsonObject)) {
    npPrintf("err 8311 - npJSONunpackObject passed NULL argument\n");
    return 0;
  }
  size_t n = json_object_size(jsonObject);
  if (n == 0) return 0;
  object->keys = (const char**)calloc(n, sizeof(const char*));
  object->values = (NPjsonValue*)calloc(n, sizeof(NPjsonValue));
  if (!object->keys || !object->values) {
    // Either one may have succeeded. Both are freed and cleared, so freeObject does not free them
    // again later.
    free(object->keys);
    free(object->values);
    object->keys = nullptr;
    object->values = nullptr;
    npPrintf("err 8312 - npJSONunpackObject malloc failed\n");
    return -1;
  }

  size_t i = 0;
  for (void* it = json_object_iter(jsonObject); it && i < n;
       it = json_object_iter_next(jsonObject, it), i++) {
    json_t* value = json_object_iter_value(it);
    if (!value) return 0;
    NPjsonValue* entry = &object->values[i];
    object->keys[i] = json_object_iter_key(it);
    // Counted before its data is made. If the third pair runs out of memory, the count is 3 and
    // the third value has no data, which the free routines accept and the readers of numbers and
    // flags refuse.
    object->numNameValuePairs = (int)i + 1;
    entry->source = value;
    entry->type = json_typeof(value);
    entry->data = nullptr;
    switch (entry->type) {
      case JSON_OBJECT: {
        NPjsonObject* inner = (NPjsonObject*)malloc(sizeof(NPjsonObject));
        if (!inner) {
          npPrintf("err 8312 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        // The parent field can only name an array, so an object held by another object has none.
        entry->data = npJSONinitObject(nullptr, inner);
        npJSONunpackObject(root, inner, value, data);
        break;
      }
      case JSON_ARRAY: {
        NPjsonArray* inner = (NPjsonArray*)calloc(1, sizeof(NPjsonArray));
        if (!inner) {
          npPrintf("err 8313 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        entry->data = inner;
        npJSONunpackArray(root, inner, value, data);
        break;
      }
      case JSON_INTEGER:
        entry->data = heapCopy<long long>(json_integer_value(value));
        if (!entry->data) {
          npPrintf("err 8314 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        break;
      case JSON_STRING:
        entry->data = (void*)json_string_value(value);
        break;
      case JSON_REAL:
        entry->data = heapCopy<double>(json_real_value(value));
        if (!entry->data) {
          npPrintf("err 8315 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        break;
      case JSON_TRUE:
        entry->data = heapCopy<unsigned char>(1);
        if (!entry->data) {
          npPrintf("err 8318 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        break;
      case JSON_FALSE:
        entry->data = heapCopy<unsigned char>(0);
        if (!entry->data) {
          npPrintf("err 8319 - npJSONunpackObject malloc failed\n");
          return -1;
        }
        break;
      default:  // null: no data
        break;
    }
  }
  return 0;
}

// A top value that is neither object nor array leaves unpacked as it was and still returns 0, so 0
// alone does not prove there is a tree.
int npjsonUnpackRoot(NPjsonRoot* root, NPdata* data) {
  if (!root) return 0;
  json_t* json = (json_t*)root->root;
  if (json_is_object(json)) {
    NPjsonObject* object = (NPjsonObject*)malloc(sizeof(NPjsonObject));
    if (!object) {
      npPrintf("err 8320 - npjsonUnpackRoot malloc failed\n");
      return -1;
    }
    root->unpacked = npJSONinitObject(nullptr, object);
    npJSONunpackObject(root, object, json, data);
  } else if (json_is_array(json)) {
    NPjsonArray* array = (NPjsonArray*)calloc(1, sizeof(NPjsonArray));
    if (!array) {
      npPrintf("err 8320 - npjsonUnpackRoot malloc failed\n");
      return -1;
    }
    root->unpacked = array;
    // Tells npJSONfreeTree which type to cast unpacked to. The object branch does not touch it, so
    // it must be 0 on entry.
    root->isArray = 1;
    npJSONunpackArray(root, array, json, data);
  }
  return 0;
}

// A linear search with exact comparison. An empty object has a null keys array, but its count of 0
// keeps the loop from reading it.
int npJSONkeyIndex(const NPjsonObject* object, const char* key) {
  if (!object || !key) return -1;
  for (int i = 0; i < object->numNameValuePairs; i++)
    if (object->keys[i] && strcmp(object->keys[i], key) == 0) return i;
  return -1;
}

// ---- Freeing ----

namespace {

// Declared ahead because freeData calls both, and both call freeData for what they hold.
void freeObject(NPjsonObject* object);
void freeArray(NPjsonArray* array);

void freeData(int type, void* data) {
  switch (type) {
    case JSON_OBJECT: freeObject((NPjsonObject*)data); break;
    case JSON_ARRAY: freeArray((NPjsonArray*)data); break;
    case JSON_STRING: break;  // jansson's own text
    // Numbers and booleans own a heap copy. A JSON null has a null pointer, which free accepts.
    default: free(data); break;
  }
}

void freeObject(NPjsonObject* object) {
  if (!object) return;
  for (int i = 0; i < object->numNameValuePairs; i++)
    freeData(object->values[i].type, object->values[i].data);
  free(object->keys);
  free(object->values);
  free(object);
}

void freeArray(NPjsonArray* array) {
  if (!array) return;
  for (int i = 0; i < array->count; i++) {
    NPjsonValue* entry = array->elements[i];
    if (!entry) continue;
    freeData(entry->type, entry->data);
    free(entry);
  }
  free(array->elements);
  free(array);
}

}  // namespace

// Texts, objects and arrays obtained from the readers must not be used after this. Both pointers
// are cleared, so a second call finds nothing to free.
void npJSONfreeTree(NPjsonRoot* root) {
  if (!root) return;
  if (root->unpacked) {
    if (root->isArray)
      freeArray((NPjsonArray*)root->unpacked);
    else
      freeObject((NPjsonObject*)root->unpacked);
  }
  root->unpacked = nullptr;
  root->isArray = 0;
  json_decref((json_t*)root->root);
  root->root = nullptr;
}

// ---- Readers ----

const NPjsonValue* npJSONvalue(const NPjsonObject* object, const char* key) {
  int i = npJSONkeyIndex(object, key);
  return i < 0 ? nullptr : &object->values[i];
}

// The text is borrowed and lasts as long as the jansson root. An empty string comes back as "",
// and null means a missing key or another type.
const char* npJSONtext(const NPjsonObject* object, const char* key) {
  const NPjsonValue* v = npJSONvalue(object, key);
  return (v && v->type == JSON_STRING) ? (const char*)v->data : nullptr;
}

// Leaves value untouched when it returns false, so a caller's preset default survives. A number
// written as 3.0 is a real to jansson and is refused.
bool npJSONinteger(const NPjsonObject* object, const char* key, long long* value) {
  const NPjsonValue* v = npJSONvalue(object, key);
  if (!v || v->type != JSON_INTEGER || !v->data) return false;
  *value = *(const long long*)v->data;
  return true;
}

// Writes 1 or 0, and only for a JSON true or false. The number 1 does not count as a flag.
bool npJSONflag(const NPjsonObject* object, const char* key, unsigned char* value) {
  const NPjsonValue* v = npJSONvalue(object, key);
  if (!v || (v->type != JSON_TRUE && v->type != JSON_FALSE) || !v->data) return false;
  *value = *(const unsigned char*)v->data;
  return true;
}

const NPjsonObject* npJSONobject(const NPjsonObject* object, const char* key) {
  const NPjsonValue* v = npJSONvalue(object, key);
  return (v && v->type == JSON_OBJECT) ? (const NPjsonObject*)v->data : nullptr;
}

// An empty array comes back as a real pointer with a count of 0, unlike a missing key, which gives
// null.
const NPjsonArray* npJSONarray(const NPjsonObject* object, const char* key) {
  const NPjsonValue* v = npJSONvalue(object, key);
  return (v && v->type == JSON_ARRAY) ? (const NPjsonArray*)v->data : nullptr;
}
