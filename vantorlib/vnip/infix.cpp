// Infix front end: tokeniser and reducer.
// Index: Characters, precedences and operators, Symbols, Tokeniser, Symbol helpers, Reducer.
//
// The reducer works depth by depth, innermost brackets first. Within a depth it first reduces the function
// calls and plain brackets (last to first), then the operators by precedence (leftmost first, rightmost for ^).
// Reductions never change the precedence or the relative order of the remaining symbols, so the order of the
// operator reductions is known in advance: the symbols are kept in a linked list and each reduction is O(1),
// which keeps long expressions linear.
#include "vantorlib/vnip/infix.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vantorlib/core/memory.h"

// ---- Characters, precedences and operators ----

namespace
{
const char *const RED = "\xEE\x80\x83";  // U+E003
const char *const GREY = "\xEE\x80\x89"; // U+E009

// Dozenal groups after the integer part; 12^17 is the last power that fits in 64 bits.
const int MAX_DOZENAL_GROUPS = 17;
const int MAX_NAME_LEN = 32;
const int MAX_OPERATOR_RUN = 32;

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.'; }
inline bool is_op_char(char c) { return c != 0 && strchr("-+*/%^=<>!", c) != NULL; }

// Operator precedences, loosest first.
enum precedence_t
{
	PREC_COMPARISON = 1,
	PREC_SUM = 2,
	PREC_PRODUCT = 3,
	PREC_SIGN = 4, // a sign where an operand is expected, reduced as 0 - x or 0 + x
	PREC_POWER = 5,
};

// The operators, in the order of their tables: the six comparisons, then + - * / % ^ ^- ^+.
enum operator_t
{
	OP_EQ,
	OP_LT,
	OP_GT,
	OP_LE,
	OP_GE,
	OP_NE,
	OP_ADD,
	OP_SUB,
	OP_MUL,
	OP_DIV,
	OP_MOD,
	OP_POW,
	OP_POW_NEG, // ^-
	OP_POW_POS, // ^+
	OP_COUNT,
};

inline bool is_comparison(int op) { return op <= OP_NE; }

// The operator texts and their line commands (the real type differs only in its comparison command).
const char *const op_text[OP_COUNT] = {"==", "<", ">", "<=", ">=", "!=", "+", "-", "*", "/", "%", "^", "^-", "^+"};
const char *const op_cmd_d[OP_COUNT] = {"cmp", "cmp", "cmp", "cmp", "cmp", "cmp", "add",
                                        "sub", "mul", "div", "mod", "pow", "pow", "pow"};
const char *const op_cmd_r[OP_COUNT] = {"cmpr", "cmpr", "cmpr", "cmpr", "cmpr", "cmpr", "add",
                                        "sub",  "mul",  "div",  "mod",  "pow",  "pow",  "pow"};

// The operator_t of an operator symbol, -1 for a text the table lacks.
int find_op(const vnip_symbol_t *s)
{
	for (int i = 0; i < OP_COUNT; i++)
		if ((int)strlen(op_text[i]) == s->len && memcmp(op_text[i], s->text, s->len) == 0) return i;
	return -1;
}

inline bool is_operand(const vnip_symbol_t *s)
{
	return s->type == vnip_sym_value || s->type == vnip_sym_variable || s->type == vnip_sym_tmp_d ||
	       s->type == vnip_sym_tmp_i;
}

// ---- Symbols ----

struct symbol_list
{
	vnip_symbol_t *sym = NULL;
	int count = 0;
	size_t as = 0;

	vnip_symbol_t *add(int type, int depth, const char *text, int len)
	{
		as = alloc_enough_pattern(&sym, (size_t)count + 1, as, sizeof(vnip_symbol_t), 0, 2.);
		vnip_symbol_t *s = &sym[count++];
		*s = vnip_symbol_t{};
		s->type = type;
		s->depth = depth;
		s->match = -1;
		s->tmp = -1;
		s->text = text;
		s->len = len;
		s->starts_operand = type == vnip_sym_value || type == vnip_sym_variable || type == vnip_sym_function ||
		                    type == vnip_sym_bracket_open;
		s->ends_operand = type == vnip_sym_value || type == vnip_sym_variable ||
		                  type == vnip_sym_bracket_close || type == vnip_sym_func_bracket_close;
		return s;
	}
};

// Reads the number at p with strtod, continued by dozenal groups ("1;6;3" becomes "1+6/12+3/144").
// Returns the end of what was read (p itself when no number starts there); *owned receives the text
// when it was rewritten.
const char *read_number(const char *p, char **owned)
{
	char *end;
	*owned = NULL;
	strtod(p, &end);
	if (end == p) return p;

	buffer_t text{};
	int64_t d = 1;
	for (int group = 0; group < MAX_DOZENAL_GROUPS && *end == ';' && end[1] && !is_blank(end[1]); group++)
	{
		char *end2;
		strtod(end + 1, &end2);
		if (end2 == end + 1) break;
		if (text.buf == NULL) bufprintf(&text, "%.*s", (int)(end - p), p);
		d *= 12;
		bufprintf(&text, "+%.*s/%" PRId64, (int)(end2 - (end + 1)), end + 1, d);
		end = end2;
	}
	*owned = text.buf;
	return end;
}

// The sign c folded into the sign or power operator s that precedes it where an operand was expected:
// "^ -" is "^-", "- -" is "+".
void fold_sign(vnip_symbol_t *s, char c)
{
	bool minus = (c == '-');
	if (s->precedence == PREC_POWER)
	{
		if (s->len == 2 && s->text[1] == '-') minus = !minus;
		s->text = minus ? "^-" : "^+";
		s->len = 2;
	}
	else
	{
		if (s->text[0] == '-') minus = !minus;
		s->text = minus ? "-" : "+";
		s->len = 1;
	}
}
} // namespace

void free_symbol_list(vnip_symbol_t *symbols, int count)
{
	if (symbols == NULL) return;
	for (int i = 0; i < count; i++)
		if (symbols[i].owned) free((void *)symbols[i].text);
	free(symbols);
}

// ---- Tokeniser ----

namespace
{
// The tokeniser's state between symbols.
struct tokeniser
{
	symbol_list L;
	std::vector<int> open; // unmatched open brackets
	int depth = 0, deepest = 0;
	bool expect_operand = true;
	buffer_t *err;
	int verbose;
};

// Each reader looks at the symbol starting at p: it returns the characters it took, 0 when p does not start a
// symbol of its kind, -1 after a message.

// An operator after an operand, or a sign where an operand is expected.
int read_operator(tokeniser *t, const char *p)
{
	const char c = *p;
	if (!is_op_char(c)) return 0;
	int run = 0;
	while (run < MAX_OPERATOR_RUN && is_op_char(p[run])) run++;

	if (!t->expect_operand)
	{
		int prec, len = 1;
		if (c == '*' || c == '/' || c == '%')
			prec = PREC_PRODUCT;
		else if (c == '+' || c == '-')
			prec = PREC_SUM;
		else if (c == '^')
		{
			prec = PREC_POWER;
			if (p[1] == '-' || p[1] == '+') len = 2;
		}
		else
		{
			prec = PREC_COMPARISON;
			len = run;
		}
		vnip_symbol_t *s = t->L.add(vnip_sym_operator, t->depth, p, len);
		s->precedence = prec;
		if (t->verbose) bufprintf(t->err, "Operator %.*s, %d chars\n", len, p, len);
		t->expect_operand = true;
		return len;
	}

	// anything but a sign where an operand is expected is left to the other readers
	if (c != '-' && c != '+') return 0;
	// A sign. Right after a power it belongs to the exponent, after another sign it combines with it.
	vnip_symbol_t *prev = t->L.count ? &t->L.sym[t->L.count - 1] : NULL;
	if (prev && prev->type == vnip_sym_operator &&
	    (prev->precedence == PREC_POWER || prev->precedence == PREC_SIGN))
		fold_sign(prev, c);
	else
	{
		t->L.add(vnip_sym_value, t->depth, "0", 1);
		vnip_symbol_t *s = t->L.add(vnip_sym_operator, t->depth, p, 1);
		s->precedence = PREC_SIGN;
	}
	if (t->verbose) bufprintf(t->err, "Operator %c, 1 chars\n", c);
	return 1;
}

int read_comma(tokeniser *t, const char *p)
{
	if (*p != ',' || t->expect_operand) return 0;
	t->L.add(vnip_sym_comma, t->depth, p, 1);
	if (t->verbose) bufprintf(t->err, "Comma\n");
	t->expect_operand = true;
	return 1;
}

int read_value(tokeniser *t, const char *p)
{
	char *owned;
	const char *end = read_number(p, &owned);
	if (end == p) return 0;
	vnip_symbol_t *s;
	if (owned)
	{
		s = t->L.add(vnip_sym_value, t->depth, owned, (int)strlen(owned));
		s->owned = 1;
	}
	else
		s = t->L.add(vnip_sym_value, t->depth, p, (int)(end - p));
	if (t->verbose) bufprintf(t->err, "Value, %d chars\n", s->len);
	t->expect_operand = false;
	return (int)(end - p);
}

// A variable, or a function name when "(" follows directly.
int read_name(tokeniser *t, const char *p)
{
	if (!is_letter(*p)) return 0;
	int n = 0;
	while (n < MAX_NAME_LEN && is_name_char(p[n])) n++;
	bool func = p[n] == '(';
	t->L.add(func ? vnip_sym_function : vnip_sym_variable, t->depth, p, n);
	if (t->verbose) bufprintf(t->err, "%s named '%.*s', %d chars\n", func ? "Function" : "Variable", n, p, n);
	t->expect_operand = func;
	return n;
}

// ")" pairs with the nearest open bracket that has no partner yet.
int read_close(tokeniser *t, const char *p)
{
	if (*p != ')') return 0;
	symbol_list &L = t->L;
	if (t->open.empty())
	{
		bufprintf(t->err, "%sUnmatched ')' at position %d%s\n", RED, L.count, GREY);
		return -1;
	}
	int o = t->open.back();
	t->open.pop_back();
	bool func = L.sym[o].type == vnip_sym_func_bracket_open;
	vnip_symbol_t *s = L.add(func ? vnip_sym_func_bracket_close : vnip_sym_bracket_close, t->depth, p, 1);
	s->match = o;
	L.sym[o].match = L.count - 1;
	if (func) L.sym[o - 1].match = L.count - 1;
	if (t->verbose) bufprintf(t->err, func ? "Function bracket close\n" : "Bracket close\n");
	t->depth--;
	t->expect_operand = false;
	return 1;
}

// "(" opens a function's brackets right after its name, else plain ones.
int read_open(tokeniser *t, const char *p)
{
	if (*p != '(') return 0;
	symbol_list &L = t->L;
	bool func = L.count && L.sym[L.count - 1].type == vnip_sym_function;
	L.add(func ? vnip_sym_func_bracket_open : vnip_sym_bracket_open, t->depth, p, 1);
	t->open.push_back(L.count - 1);
	if (t->verbose) bufprintf(t->err, func ? "Function bracket open\n" : "Bracket open\n");
	t->depth++;
	t->deepest = std::max(t->deepest, t->depth);
	t->expect_operand = true;
	return 1;
}

int read_unidentified(tokeniser *t, const char *p)
{
	const char c = *p;
	if ((unsigned char)c > 127)
		bufprintf(t->err, "%sCharacter 0x%x unidentified%s\n", RED, (unsigned)(unsigned char)c, GREY);
	else
		bufprintf(t->err, "%sCharacter '%c' (0x%x) unidentified%s\n", RED, c, (unsigned)c, GREY);
	return -1;
}

// A "*" between an operand's end and the next operand's start: 2x, 2(x+1), (a)(b).
void insert_implied_products(symbol_list *L, buffer_t *err, int verbose)
{
	int implied = 0;
	for (int i = 0; i + 1 < L->count; i++) implied += L->sym[i].ends_operand && L->sym[i + 1].starts_operand;
	if (implied == 0) return;

	symbol_list M;
	M.as = alloc_enough_pattern(&M.sym, (size_t)L->count + implied, 0, sizeof(vnip_symbol_t), 0, 2.);
	std::vector<int> new_index(L->count);
	for (int i = 0, shift = 0; i < L->count; i++)
	{
		if (i && L->sym[i - 1].ends_operand && L->sym[i].starts_operand) shift++;
		new_index[i] = i + shift;
	}
	for (int i = 0; i < L->count; i++)
	{
		if (i && L->sym[i - 1].ends_operand && L->sym[i].starts_operand)
		{
			vnip_symbol_t *s = M.add(vnip_sym_operator, L->sym[i].depth, "*", 1);
			s->precedence = PREC_PRODUCT;
			s->starts_operand = s->ends_operand = 0;
			if (verbose) bufprintf(err, "Implied '*' operator added\n");
		}
		M.sym[M.count] = L->sym[i];
		if (L->sym[i].match >= 0) M.sym[M.count].match = new_index[L->sym[i].match];
		M.count++;
	}
	free(L->sym);
	*L = M;
}
} // namespace

vnip_symbol_t *expression_to_symbol_list(const char *expr, buffer_t *err, int verbose, int *max_depth, int *count,
                                         size_t *allocated)
{
	if (max_depth) *max_depth = 0;
	if (count) *count = 0;
	if (allocated) *allocated = 0;
	if (expr == NULL) return NULL;

	size_t expr_len = strlen(expr);
	if (expr_len > VNIP_EXPRESSION_MAX_LENGTH)
	{
		bufprintf(err, "%sExpression too long (%zu bytes, at most %d)%s\n", RED, expr_len,
		          VNIP_EXPRESSION_MAX_LENGTH, GREY);
		return NULL;
	}

	tokeniser t;
	t.err = err;
	t.verbose = verbose;
	bool failed = false;
	for (const char *p = expr;;)
	{
		while (is_blank(*p)) p++;
		if (*p == 0) break;
		int took = read_operator(&t, p);
		if (took == 0) took = read_comma(&t, p);
		if (took == 0) took = read_value(&t, p);
		if (took == 0) took = read_name(&t, p);
		if (took == 0) took = read_close(&t, p);
		if (took == 0) took = read_open(&t, p);
		if (took == 0) took = read_unidentified(&t, p);
		if (took < 0)
		{
			failed = true;
			break;
		}
		p += took;
	}

	if (!failed && !t.open.empty())
	{
		bufprintf(err, "%sUnmatched '(' at position %d%s\n", RED, t.open.front(), GREY);
		failed = true;
	}
	if (failed || t.L.count == 0)
	{
		free_symbol_list(t.L.sym, t.L.count);
		return NULL;
	}

	insert_implied_products(&t.L, err, verbose);

	if (max_depth) *max_depth = t.deepest;
	if (count) *count = t.L.count;
	if (allocated) *allocated = t.L.as;
	return t.L.sym;
}

// ---- Symbol helpers ----

void sym_move(vnip_symbol_t *symbols, int *count, int to, int from)
{
	if (to == from || from > *count) return;
	memmove(&symbols[to], &symbols[from], (size_t)(*count - from) * sizeof(vnip_symbol_t));
	int shift = to - from;
	*count += shift;
	// A gap moves every symbol from `from` on; a deletion moves those beyond the deleted range.
	int threshold = std::min(to, from);
	for (int i = 0; i < *count; i++)
		if (symbols[i].match >= threshold) symbols[i].match += shift;
}

void print_any_var(buffer_t *out, const vnip_symbol_t *symbol, const char *var_prefix)
{
	if (var_prefix == NULL) var_prefix = "";
	switch (symbol->type)
	{
	case vnip_sym_value:
	case vnip_sym_variable:
		bufprintf(out, " %.*s", symbol->len, symbol->text);
		break;
	case vnip_sym_tmp_d:
		bufprintf(out, " %sv%d", var_prefix, symbol->tmp);
		break;
	case vnip_sym_tmp_i:
		bufprintf(out, " %si%d", var_prefix, symbol->tmp);
		break;
	default:
		break;
	}
}

int find_res_taken(int *flags, int count)
{
	for (int i = 0; i < count; i++)
		if (flags[i] == 0)
		{
			flags[i] = 1;
			return i;
		}
	return -1;
}

// ---- Reducer ----

namespace
{
// Temporaries of one type: the first free one is taken, scanning from the lowest that may be free.
struct temporaries
{
	std::vector<int> taken;
	int low = 0;

	explicit temporaries(int n) : taken(n + 1, 0) {}
	int take()
	{
		int k = find_res_taken(taken.data() + low, (int)taken.size() - low);
		if (k < 0) return -1;
		k += low;
		low = k + 1;
		return k;
	}
	void release(int k)
	{
		if (k >= 0 && k < (int)taken.size())
		{
			taken[k] = 0;
			low = std::min(low, k);
		}
	}
};

// A variable spelled like a temporary of this listing would be mistaken for it.
bool is_temporary_name(const vnip_symbol_t *s, const char *prefix)
{
	int pl = (int)strlen(prefix);
	if (s->len < pl + 2 || memcmp(s->text, prefix, pl) != 0) return false;
	if (s->text[pl] != 'v' && s->text[pl] != 'i') return false;
	for (int i = pl + 1; i < s->len; i++)
		if (!is_digit(s->text[i])) return false;
	return true;
}

struct reducer
{
	vnip_symbol_t *sym;
	int n;     // symbols in the array
	int count; // symbols still in the list
	int head;
	std::vector<int> prv, nxt;
	temporaries td, ti;

	reducer(vnip_symbol_t *s, int n) : sym(s), n(n), count(n), head(0), prv(n), nxt(n), td(n), ti(n)
	{
		for (int i = 0; i < n; i++)
		{
			prv[i] = i - 1;
			nxt[i] = i + 1 < n ? i + 1 : -1;
		}
	}

	void unlink(int i)
	{
		if (prv[i] >= 0)
			nxt[prv[i]] = nxt[i];
		else
			head = nxt[i];
		if (nxt[i] >= 0) prv[nxt[i]] = prv[i];
		count--;
	}

	void release(const vnip_symbol_t *s)
	{
		if (s->type == vnip_sym_tmp_d)
			td.release(s->tmp);
		else if (s->type == vnip_sym_tmp_i)
			ti.release(s->tmp);
	}

	static void make_tmp(vnip_symbol_t *s, int type, int k)
	{
		if (s->owned) free((void *)s->text);
		s->owned = 0;
		s->type = type;
		s->tmp = k;
		s->text = "";
		s->len = 0;
		s->match = -1;
	}
};
// Where the lines go, and how they are spelled for the type.
struct listing
{
	buffer_t *out, *err;
	const char *func_suffix, *var_prefix, *result_name;
	int real;
	char type_letter;
	const char *const *op_cmd;
	bool assigned; // the result name was given its value
};

// The candidates of each depth: calls and plain brackets into groups, operators into ops. False after a message
// when a variable is spelled like a temporary.
bool collect_candidates(const vnip_symbol_t *sym, int n, int max_depth, const listing *ls,
                        std::vector<std::vector<int>> &groups, std::vector<std::vector<int>> &ops)
{
	for (int i = 0; i < n; i++)
	{
		int d = std::clamp(sym[i].depth, 0, max_depth);
		if (sym[i].type == vnip_sym_function || sym[i].type == vnip_sym_bracket_open)
			groups[d].push_back(i);
		else if (sym[i].type == vnip_sym_operator)
			ops[d].push_back(i);
		else if (sym[i].type == vnip_sym_variable && is_temporary_name(&sym[i], ls->var_prefix))
		{
			bufprintf(ls->err, "%sVariable name '%.*s' is reserved for temporaries.%s\n", RED, sym[i].len,
			          sym[i].text, GREY);
			return false;
		}
	}
	return true;
}

// Plain brackets around a single operand go away. False after a message otherwise.
bool reduce_bracket(reducer *R, int i, const listing *ls)
{
	const vnip_symbol_t *s = &R->sym[i];
	int close = s->match;
	int inner = R->nxt[i];
	if (inner == close || R->nxt[inner] != close || !is_operand(&R->sym[inner]))
	{
		int len = (int)(R->sym[close].text + R->sym[close].len - s->text);
		bufprintf(ls->err, "%sBracket '%.*s' doesn't reduce to one symbol, an operator must be missing.%s\n",
		          RED, len, s->text, GREY);
		return false;
	}
	R->unlink(i);
	R->unlink(close);
	return true;
}

// A call at depth, its operands separated by commas between its brackets, becomes a double temporary.
// False after a message for an empty or malformed argument.
bool reduce_call(reducer *R, int i, int depth, listing *ls)
{
	vnip_symbol_t *sym = R->sym, *s = &sym[i];
	int close = s->match;
	int open = R->nxt[i];
	bool want_operand = true, any = false, ok = true;
	for (int j = R->nxt[open]; j != close && ok; j = R->nxt[j])
	{
		ok = want_operand ? is_operand(&sym[j]) : sym[j].type == vnip_sym_comma;
		any = true;
		want_operand = !want_operand;
	}
	if (!ok || (any && want_operand))
	{
		bufprintf(ls->err, "%sFunction '%.*s' has an empty or malformed argument.%s\n", RED, s->len, s->text,
		          GREY);
		return false;
	}

	for (int j = R->nxt[open]; j != close; j = R->nxt[j]) R->release(&sym[j]);
	int k = R->td.take();
	if (ls->result_name && depth == 0 && R->count <= 4)
	{
		bufprintf(ls->out, "%s = %.*s%s", ls->result_name, s->len, s->text, ls->func_suffix);
		ls->assigned = true;
	}
	else
		bufprintf(ls->out, "%c %sv%d = %.*s%s", ls->type_letter, ls->var_prefix, k, s->len, s->text,
		          ls->func_suffix);
	for (int j = R->nxt[open]; j != close; j = R->nxt[j]) print_any_var(ls->out, &sym[j], ls->var_prefix);
	bufprintf(ls->out, "\n");

	for (int j = open, next; j != -1; j = next)
	{
		next = R->nxt[j];
		R->unlink(j);
		if (j == close) break;
	}
	reducer::make_tmp(s, vnip_sym_tmp_d, k);
	return true;
}

// The operator i at depth and its two operands become one temporary: an integer one for a comparison.
// False after a message for an unknown operator or a missing operand.
bool reduce_operator(reducer *R, int i, int depth, listing *ls)
{
	vnip_symbol_t *sym = R->sym, *s = &sym[i];
	int op = find_op(s);
	if (op < 0)
	{
		bufprintf(ls->err, "%sOperator '%.*s' unknown.%s\n", RED, s->len, s->text, GREY);
		return false;
	}
	int left = R->prv[i], right = R->nxt[i];
	if (right < 0)
	{
		bufprintf(ls->err, "%sOperator '%.*s' is the final symbol.%s\n", RED, s->len, s->text, GREY);
		return false;
	}
	if (left < 0 || !is_operand(&sym[left]) || !is_operand(&sym[right]))
	{
		bufprintf(ls->err, "%sOperator '%.*s' is missing an operand.%s\n", RED, s->len, s->text, GREY);
		return false;
	}

	const bool cmp = is_comparison(op);
	R->release(&sym[left]);
	R->release(&sym[right]);
	int k = cmp ? R->ti.take() : R->td.take();
	if (op == OP_POW_NEG || op == OP_POW_POS) // the exponent's sign first
	{
		int m = R->td.take();
		bufprintf(ls->out, "%c %sv%d = %s%s 0", ls->type_letter, ls->var_prefix, m,
		          op == OP_POW_NEG ? "sub" : "add", ls->func_suffix);
		print_any_var(ls->out, &sym[right], ls->var_prefix);
		bufprintf(ls->out, "\n");
		reducer::make_tmp(&sym[right], vnip_sym_tmp_d, m);
		R->td.release(m);
	}

	if (ls->result_name && depth == 0 && R->count <= 3)
	{
		bufprintf(ls->out, "%s = %s%s", ls->result_name, ls->op_cmd[op], cmp ? "" : ls->func_suffix);
		ls->assigned = true;
	}
	else if (cmp)
		bufprintf(ls->out, "i %si%d = %s", ls->var_prefix, k, ls->op_cmd[op]);
	else
		bufprintf(ls->out, "%c %sv%d = %s%s", ls->type_letter, ls->var_prefix, k, ls->op_cmd[op],
		          ls->func_suffix);
	print_any_var(ls->out, &sym[left], ls->var_prefix);
	if (cmp) bufprintf(ls->out, " %.*s", s->len, s->text);
	print_any_var(ls->out, &sym[right], ls->var_prefix);
	bufprintf(ls->out, "\n");

	R->unlink(right);
	R->unlink(i);
	reducer::make_tmp(&sym[left], cmp ? vnip_sym_tmp_i : vnip_sym_tmp_d, k);
	return true;
}

// One depth: calls and plain brackets last to first, then operators by precedence, leftmost first (rightmost
// first for powers). False after a message.
bool reduce_depth(reducer *R, int depth, const std::vector<int> &groups, std::vector<int> &ops, listing *ls)
{
	for (auto it = groups.rbegin(); it != groups.rend(); ++it)
	{
		int i = *it;
		bool ok =
		    R->sym[i].type == vnip_sym_bracket_open ? reduce_bracket(R, i, ls) : reduce_call(R, i, depth, ls);
		if (!ok) return false;
	}

	const vnip_symbol_t *sym = R->sym;
	std::stable_sort(ops.begin(), ops.end(),
	                 [&](int a, int b)
	                 {
		                 if (sym[a].precedence != sym[b].precedence)
			                 return sym[a].precedence > sym[b].precedence;
		                 return sym[a].precedence == PREC_POWER ? a > b : a < b;
	                 });
	for (int i : ops)
		if (!reduce_operator(R, i, depth, ls)) return false;
	return true;
}

// The last line, returning or assigning the one symbol left. False after a message when more are left.
bool finish_listing(const reducer *R, listing *ls)
{
	if (R->count != 1)
	{
		bufprintf(ls->err, "%s%d symbols remain instead of the expected 1.%s\n", RED, R->count, GREY);
		return false;
	}
	const vnip_symbol_t *last = &R->sym[R->head];
	if (!is_operand(last))
	{
		bufprintf(ls->err, "%sExpression doesn't reduce to a value.%s\n", RED, GREY);
		return false;
	}
	if (!ls->result_name)
	{
		bufprintf(ls->out, ls->real ? "return_real" : "return");
		print_any_var(ls->out, last, ls->var_prefix);
		bufprintf(ls->out, "\n");
	}
	else if (!ls->assigned)
	{
		bufprintf(ls->out, "%s =", ls->result_name);
		print_any_var(ls->out, last, ls->var_prefix);
		bufprintf(ls->out, "\n");
	}
	return true;
}
} // namespace

buffer_t *expression_to_vnip_listing(buffer_t *out, const char *expr, const char *func_suffix, const char *var_prefix,
                                     const char *result_name, int real, buffer_t *err, int verbose)
{
	if (out == NULL) return NULL;
	free_buf(out);
	if (func_suffix == NULL) func_suffix = "";
	if (var_prefix == NULL) var_prefix = "";

	int max_depth = 0, n = 0;
	size_t as = 0;
	vnip_symbol_t *sym = expression_to_symbol_list(expr, err, verbose, &max_depth, &n, &as);
	if (sym == NULL) return out;

	listing ls = {
	    out, err, func_suffix, var_prefix, result_name, real, real ? 'r' : 'd', real ? op_cmd_r : op_cmd_d, false};
	reducer R(sym, n);
	std::vector<std::vector<int>> groups(max_depth + 1), ops(max_depth + 1);
	bool ok = collect_candidates(sym, n, max_depth, &ls, groups, ops);
	for (int depth = max_depth; depth >= 0 && ok; depth--)
		ok = reduce_depth(&R, depth, groups[depth], ops[depth], &ls);
	if (ok) ok = finish_listing(&R, &ls);

	free_symbol_list(sym, n);
	if (!ok) free_buf(out);
	return out;
}
