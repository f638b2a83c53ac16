// The program's JSON tree over jansson: objects, arrays and value entries, walked by key index.
#pragma once
#include <jansson.h>

#include "net/net_types.h"

struct NPdata;

// Sets parent, no pairs; returns object.
NPjsonObject* npJSONinitObject(NPjsonArray* parent, NPjsonObject* object);
// Fills array from a jansson array (at most kNPjsonMaxElements elements): 0, -10 for an empty
// array, -11 when jsonArray is not an array, -12 when jansson gives no element, -1 when an
// allocation fails or an element's type is unknown. count is the number of entries stored.
int npJSONunpackArray(NPjsonRoot* root, NPjsonArray* array, json_t* jsonArray, NPdata* data);
// Fills object with every pair of a jansson object: 0, or -1 when an allocation fails.
int npJSONunpackObject(NPjsonRoot* root, NPjsonObject* object, json_t* jsonObject, NPdata* data);
// Unpacks root->root into root->unpacked (isArray 1 for an array): 0, or -1 when the root
// record cannot be allocated.
int npjsonUnpackRoot(NPjsonRoot* root, NPdata* data);
// The index of key among the object's keys (exact, case-sensitive); -1 when absent.
int npJSONkeyIndex(const NPjsonObject* object, const char* key);
// Frees the unpacked tree and the jansson root; the record then holds neither.
void npJSONfreeTree(NPjsonRoot* root);

// Readers for the entries of one object. A missing key or a value of another type gives the
// fallback (NULL, or false for the number and flag readers, which leave *value unchanged).
const NPjsonValue* npJSONvalue(const NPjsonObject* object, const char* key);
const char* npJSONtext(const NPjsonObject* object, const char* key);
bool npJSONinteger(const NPjsonObject* object, const char* key, long long* value);
bool npJSONflag(const NPjsonObject* object, const char* key, unsigned char* value);
const NPjsonObject* npJSONobject(const NPjsonObject* object, const char* key);
const NPjsonArray* npJSONarray(const NPjsonObject* object, const char* key);
