// The node_tbl UPDATE statements of the database console. The user types assignments and
// conditions in SQL; every word is checked (a node column, a number, an operator or one of a few
// keywords) and written back quoted, so nothing typed can end the statement or start another.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fields.h"
#include "core/msg.h"
#include "core/npdata.h"
#include "db/db.h"
#include "db/db_internal.h"
#include "db/db_sql.h"
#include "db/db_update.h"

namespace {

// Turns the text typed for an update or a selection into one UPDATE of node_tbl and runs it.
// runNodeUpdate checks the active database, has npdbBuildNodeUpdate assemble the statement, then
// queries and frees it. The builder splits the text at WHERE and passes each half through
// appendChecked, which copies only what it recognises and otherwise fails with a reason in the
// caller's error buffer. Column names are compared with the node table's own header text, so the
// accepted columns follow that header.
bool isNodeColumn(const std::string& word, std::string* canonical) {
  static char header[4096];
  // Both statics are filled once, on the first call, and reused for the rest of the run. If the
  // header text could not be written, length stays at or below 0 and no word passes as a column.
  static int length = npWriteNodeHeaderText(header, (int)sizeof header, false);
  if (length <= 0) return false;
  const char* p = header;
  while (*p) {
    const char* end = strchr(p, ',');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == word.size() && strncasecmp(p, word.c_str(), n) == 0) {
      // The header's spelling is returned, not the user's, so the quoted name does not depend on
      // the case typed.
      canonical->assign(p, n);
      return true;
    }
    p += n;
    if (*p == ',') p++;
  }
  return false;
}

bool isKeyword(const std::string& word) {
  static const char* const kWords[] = {"AND", "OR",   "NOT",  "XOR",   "IS",  "NULL", "TRUE",
                                       "FALSE", "BETWEEN", "IN", "DIV", "MOD", "ABS", "ROUND",
                                       "FLOOR", "CEIL"};
  for (const char* k : kWords)
    if (strcasecmp(word.c_str(), k) == 0) return true;
  return false;
}

// Appends the checked words of text to out, separated by blanks (so two signs never form a
// comment). In a condition a comma outside parentheses stands for AND, as in "type=5, selected=1".
bool appendChecked(const char* text, bool condition, std::string* out, char* error,
                   int errorSize) {
  const char* p = text;
  int depth = 0;
  bool any = false;
  auto emit = [&](const std::string& word) {
    // The caller's text ends in a blank after SET or WHERE, so the first word adds none.
    if (!out->empty() && out->back() != ' ') *out += ' ';
    *out += word;
    any = true;
  };
  while (*p) {
    unsigned char c = (unsigned char)*p;
    if (isspace(c)) {
      p++;
      continue;
    }
    if (isdigit(c) || (c == '.' && isdigit((unsigned char)p[1]))) {
      const char* s = p;
      while (isdigit((unsigned char)*p)) p++;
      if (*p == '.') {
        p++;
        while (isdigit((unsigned char)*p)) p++;
      }
      // The exponent is taken only when a digit follows, directly or after a sign. For "2e-3" the
      // scan stops at the e, skips "e-" and then reads the 3. A bare "2e" leaves p on the e, and
      // the next check refuses it.
      if ((*p == 'e' || *p == 'E') &&
          (isdigit((unsigned char)p[1]) ||
           ((p[1] == '+' || p[1] == '-') && isdigit((unsigned char)p[2])))) {
        p += 2;
        while (isdigit((unsigned char)*p)) p++;
      }
      // A letter or underscore touching the number refuses the whole text, so "0x10" fails at the
      // x instead of being split into a number and a name.
      if (isalpha((unsigned char)*p) || *p == '_') {
        snprintf(error, (size_t)errorSize, "not a number: %.32s", s);
        return false;
      }
      emit(std::string(s, (size_t)(p - s)));
      continue;
    }
    if (isalpha(c) || c == '_' || c == '`') {
      std::string word;
      if (c == '`') {
        const char* close = strchr(p + 1, '`');
        if (!close) {
          snprintf(error, (size_t)errorSize, "unclosed name: %.32s", p);
          return false;
        }
        word.assign(p + 1, (size_t)(close - p - 1));
        p = close + 1;
      } else {
        const char* s = p;
        while (isalnum((unsigned char)*p) || *p == '_') p++;
        word.assign(s, (size_t)(p - s));
      }
      std::string column;
      // Columns are tried before keywords, so a column that shares a keyword's name is quoted as a
      // column. A name in backquotes has to be a column and is never taken as a keyword.
      if (isNodeColumn(word, &column)) {
        emit("`" + column + "`");
      } else if (c != '`' && isKeyword(word)) {
        for (char& ch : word) ch = (char)toupper((unsigned char)ch);
        emit(word);
      } else {
        snprintf(error, (size_t)errorSize, "unknown column: %.64s", word.c_str());
        return false;
      }
      continue;
    }
    // Longer operators must come before their own prefixes because the first match wins: with "<"
    // first, "<=>" would be split into separate signs. Quotes, semicolons and "#" are not listed,
    // so they end in the refusal below.
    static const char* const kOps[] = {"<=>", "<>", "!=", "<=", ">=", "=", "<", ">",
                                       "+",   "-",  "*",  "/",  "%",  "(", ")", ","};
    const char* op = nullptr;
    for (const char* o : kOps)
      if (strncmp(p, o, strlen(o)) == 0) {
        op = o;
        break;
      }
    if (!op) {
      snprintf(error, (size_t)errorSize, "not allowed in a node condition: %c", (char)c);
      return false;
    }
    p += strlen(op);
    if (op[0] == '(') depth++;
    if (op[0] == ')') {
      if (--depth < 0) {
        snprintf(error, (size_t)errorSize, "unbalanced parentheses");
        return false;
      }
    }
    // Commas inside parentheses stay commas, so the condition "type in (1,2)" becomes "`type` IN (
    // 1 , 2 )". In assignments each comma is kept as the separator.
    if (op[0] == ',' && condition && depth == 0)
      emit("AND");
    else
      emit(op);
  }
  if (depth != 0) {
    snprintf(error, (size_t)errorSize, "unbalanced parentheses");
    return false;
  }
  // Tested with a flag because out already holds the start of the statement. It also refuses an
  // empty condition, so "selected=1 where" does not turn into an update of every row.
  if (!any) {
    snprintf(error, (size_t)errorSize, "nothing to do");
    return false;
  }
  return true;
}

// The position of a WHERE keyword as a whole word, or NULL.
const char* findWhere(const char* text) {
  for (const char* p = text; *p; p++) {
    if (strncasecmp(p, "where", 5) != 0) continue;
    bool start = p == text || !(isalnum((unsigned char)p[-1]) || p[-1] == '_' || p[-1] == '`');
    // Five characters have matched, so p[5] is at worst the terminating zero.
    bool end = !(isalnum((unsigned char)p[5]) || p[5] == '_' || p[5] == '`');
    if (start && end) return p;
  }
  return nullptr;
}

int runNodeUpdate(const char* text, bool selectOnly, NPdata* data) {
  NPdbItem* item = data->io.dbs.activeDB;
  if (npdbCheckDbItem(item)) return 5583;
  char error[128];
  char* statement = npdbBuildNodeUpdate(item->name, text, selectOnly, error, (int)sizeof error);
  if (!statement) {
    npPostMsgf(kNPmsgConsole, data, "err 5602 - %s", error);
    return 5602;
  }
  npPrintf("query: %s\n", statement);
  int code = npdbQuery(item, statement);
  free(statement);
  return code;
}

}  // namespace

char* npdbBuildNodeUpdate(const char* db, const char* text, bool selectOnly, char* error,
                          int errorSize) {
  error[0] = '\0';
  char table[4 * kNPdbNameMax + 16];
  if (!text || npdbQuoteTable(table, (int)sizeof table, db, "node_tbl") < 0) {
    snprintf(error, (size_t)errorSize, "no database");
    return nullptr;
  }
  std::string statement = std::string("UPDATE ") + table + " SET ";
  if (selectOnly) {
    statement += "`selected`=1 WHERE ";
    if (!appendChecked(text, true, &statement, error, errorSize)) return nullptr;
  } else {
    const char* where = findWhere(text);
    std::string assignments = where ? std::string(text, (size_t)(where - text)) : text;
    if (!appendChecked(assignments.c_str(), false, &statement, error, errorSize)) return nullptr;
    if (where) {
      statement += " WHERE ";
      if (!appendChecked(where + 5, true, &statement, error, errorSize)) return nullptr;
    }
  }
  if (statement.size() >= kNPdbStatementMax) {
    snprintf(error, (size_t)errorSize, "statement too long");
    return nullptr;
  }
  // The statement goes in as an argument, not as the format, because it may contain the %
  // operator. The caller releases the result with free.
  return npdbNewText("%s", statement.c_str());
}

int npdbUpdateNodeTbl(const char* text, NPdata* data) {
  return runNodeUpdate(text, false, data);
}

int npdbSelectWhere(const char* condition, NPdata* data) {
  return runNodeUpdate(condition, true, data);
}
