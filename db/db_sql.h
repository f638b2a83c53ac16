// SQL text of the database layer. Every identifier that goes into a statement is quoted by
// npdbQuoteName (or npdbQuoteTable, which uses it), every literal text is escaped by npdbEscape
// with the connection's own escape function, and the statement builders give heap text that the
// caller frees (NULL when memory runs out or a name does not fit).
#pragma once

#include "db/db_types.h"

struct NPdata;
struct NPfield;

// name between backticks, each backtick in it doubled, into out (size bytes). The length, or -1
// (out empty) when it does not fit.
int npdbQuoteName(char* out, int size, const char* name);
// `db`.`table`, or `table` alone when db is NULL or empty; same rules.
int npdbQuoteTable(char* out, int size, const char* db, const char* table);
// A heap text made with printf rules, NULL when memory runs out.
char* npdbNewText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// length bytes of text (-1: up to its terminator) escaped for a quoted literal on the host's
// connection, into out (at least 2 * length + 1 bytes). The escaped length, or -1 without a
// connection or room.
int npdbEscape(NPdbHost* host, char* out, int size, const char* text, int length);

// The builders of the function set's slots.
char* npMysqlStatementUse(const char* dbName);                         // USE `db`
char* npMysqlStatementSelect(const char* table);                       // SELECT * FROM `t`
char* npMysqlStatementShow(const char* what);                          // SHOW TABLES|DATABASES|FIELDS
char* npMysqlStatementCreateDatabase(const char* dbName);              // CREATE DATABASE `db`
char* npMysqlStatementCreateTable(const char* table, const char* definition);
char* npMysqlStatementDrop(const char* kind, const char* name, NPdata* data);  // DATABASE|TABLE
char* npMysqlStatementInsert(const char* table, const char* values);  // ends with a blank
char* npMysqlStatementTruncate(const char* db, const char* table);    // db may be NULL
char* npMysqlStatementUpdate(const char* db, const char* table);      // "UPDATE `db`.`t`"
char* npMysqlNewShow(void);
char* npMysqlNewDatabases(void);
// The same, with the table named inside its database.
char* npdbStatementSelectIn(const char* db, const char* table);
char* npdbStatementCreateTableIn(const char* db, const char* table, const char* definition);

// The column definitions of a field table: "name type" entries joined by commas. The length, or
// -1 when they do not fit.
int npdbWriteFieldsDesc(char* buffer, int size, const NPfield* fields, int count);
// The definition of a table code (10 node_tbl, 11 tag_tbl, 26 chMap_tbl; 23, 24, 25 the camera,
// grid and pin fields) as a new kNPdbFieldsDescMax-byte text; NULL for another code.
char* npdbGetFieldsDesc(int tableCode, NPdata* data);
char* npdbGetNodeTblDesc(NPdata* data);
char* npdbCreateNodeTblStatement(NPdbFuncSet* set, NPdbGetNodeTblDescFn desc, NPdata* data);
