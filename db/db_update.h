// The UPDATE statements the database console's "set" and "sel" run on the active database's
// node_tbl.
#pragma once

struct NPdata;

// "UPDATE `db`.`node_tbl` SET text" (the text's assignments, then an optional WHERE and its
// condition), or with selectOnly "... SET `selected`=1 WHERE text". Every word of the text must
// be a node_tbl column (written quoted), a number, an operator, a parenthesis, a comma or one of
// AND OR NOT XOR IS NULL TRUE FALSE BETWEEN IN DIV MOD ABS ROUND FLOOR CEIL; a comma outside
// parentheses in a condition means AND. A heap text, or NULL with the reason in error.
char* npdbBuildNodeUpdate(const char* db, const char* text, bool selectOnly, char* error,
                          int errorSize);
// Run on the active database: the query's result, 5583 without a connected active database,
// 5602 for a text that was refused (posted as "err 5602 - ...").
int npdbUpdateNodeTbl(const char* text, NPdata* data);
int npdbSelectWhere(const char* condition, NPdata* data);
