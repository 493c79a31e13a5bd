// Infix front end: tokeniser and reducer.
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

// The operator texts and their line commands (the real type differs only in its comparison command).
const char *const op_text[14] = {"==", "<", ">", "<=", ">=", "!=", "+", "-", "*", "/", "%", "^", "^-", "^+"};
const char *const op_cmd_d[14] = {"cmp", "cmp", "cmp", "cmp", "cmp", "cmp", "add",
                                  "sub", "mul", "div", "mod", "pow", "pow", "pow"};
const char *const op_cmd_r[14] = {"cmpr", "cmpr", "cmpr", "cmpr", "cmpr", "cmpr", "add",
                                  "sub",  "mul",  "div",  "mod",  "pow",  "pow",  "pow"};

int find_op(const vnip_symbol_t *s)
{
	for (int i = 0; i < 14; i++)
		if ((int)strlen(op_text[i]) == s->len && memcmp(op_text[i], s->text, s->len) == 0) return i;
	return -1;
}

inline bool is_operand(const vnip_symbol_t *s)
{
	return s->type == vnip_sym_value || s->type == vnip_sym_variable || s->type == vnip_sym_tmp_d ||
	       s->type == vnip_sym_tmp_i;
}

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
	if (s->precedence == 5)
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

vnip_symbol_t *expression_to_symbol_list(const char *expr, buffer_t *err, int verbose, int *max_depth, int *count,
                                         size_t *allocated)
{
	symbol_list L;
	std::vector<int> open; // unmatched open brackets
	int depth = 0, deepest = 0;
	bool expect_operand = true;
	bool failed = false;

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

	const char *p = expr;
	while (!failed)
	{
		while (is_blank(*p)) p++;
		if (*p == 0) break;
		char c = *p;

		// Operators and signs
		if (is_op_char(c))
		{
			int run = 0;
			while (run < MAX_OPERATOR_RUN && is_op_char(p[run])) run++;

			if (!expect_operand)
			{
				int prec, len = 1;
				if (c == '*' || c == '/' || c == '%')
					prec = 3;
				else if (c == '+' || c == '-')
					prec = 2;
				else if (c == '^')
				{
					prec = 5;
					if (p[1] == '-' || p[1] == '+') len = 2;
				}
				else
				{
					prec = 1;
					len = run;
				}
				vnip_symbol_t *s = L.add(vnip_sym_operator, depth, p, len);
				s->precedence = prec;
				if (verbose) bufprintf(err, "Operator %.*s, %d chars\n", len, p, len);
				p += len;
				expect_operand = true;
				continue;
			}

			if (c == '-' || c == '+')
			{
				// A sign. Right after a power it belongs to the exponent, after another sign it
				// combines with it.
				vnip_symbol_t *prev = L.count ? &L.sym[L.count - 1] : NULL;
				if (prev && prev->type == vnip_sym_operator &&
				    (prev->precedence == 5 || prev->precedence == 4))
					fold_sign(prev, c);
				else
				{
					L.add(vnip_sym_value, depth, "0", 1);
					vnip_symbol_t *s = L.add(vnip_sym_operator, depth, p, 1);
					s->precedence = 4;
				}
				if (verbose) bufprintf(err, "Operator %c, 1 chars\n", c);
				p++;
				continue;
			}
			// anything else where an operand is expected falls through to the unidentified character
		}
		else if (c == ',' && !expect_operand)
		{
			L.add(vnip_sym_comma, depth, p, 1);
			if (verbose) bufprintf(err, "Comma\n");
			p++;
			expect_operand = true;
			continue;
		}

		// Numbers
		char *owned;
		const char *end = read_number(p, &owned);
		if (end != p)
		{
			vnip_symbol_t *s;
			if (owned)
			{
				s = L.add(vnip_sym_value, depth, owned, (int)strlen(owned));
				s->owned = 1;
			}
			else
				s = L.add(vnip_sym_value, depth, p, (int)(end - p));
			if (verbose) bufprintf(err, "Value, %d chars\n", s->len);
			p = end;
			expect_operand = false;
			continue;
		}

		// Names
		if (is_letter(c))
		{
			int n = 0;
			while (n < MAX_NAME_LEN && is_name_char(p[n])) n++;
			bool func = p[n] == '(';
			L.add(func ? vnip_sym_function : vnip_sym_variable, depth, p, n);
			if (verbose)
				bufprintf(err, "%s named '%.*s', %d chars\n", func ? "Function" : "Variable", n, p, n);
			p += n;
			expect_operand = func;
			continue;
		}

		if (c == ')')
		{
			if (open.empty())
			{
				bufprintf(err, "%sUnmatched ')' at position %d%s\n", RED, L.count, GREY);
				failed = true;
				break;
			}
			int o = open.back();
			open.pop_back();
			bool func = L.sym[o].type == vnip_sym_func_bracket_open;
			vnip_symbol_t *s =
			    L.add(func ? vnip_sym_func_bracket_close : vnip_sym_bracket_close, depth, p, 1);
			s->match = o;
			L.sym[o].match = L.count - 1;
			if (func) L.sym[o - 1].match = L.count - 1;
			if (verbose) bufprintf(err, func ? "Function bracket close\n" : "Bracket close\n");
			depth--;
			p++;
			expect_operand = false;
			continue;
		}

		if (c == '(')
		{
			bool func = L.count && L.sym[L.count - 1].type == vnip_sym_function;
			L.add(func ? vnip_sym_func_bracket_open : vnip_sym_bracket_open, depth, p, 1);
			open.push_back(L.count - 1);
			if (verbose) bufprintf(err, func ? "Function bracket open\n" : "Bracket open\n");
			depth++;
			deepest = std::max(deepest, depth);
			p++;
			expect_operand = true;
			continue;
		}

		if ((unsigned char)c > 127)
			bufprintf(err, "%sCharacter 0x%x unidentified%s\n", RED, (unsigned)(unsigned char)c, GREY);
		else
			bufprintf(err, "%sCharacter '%c' (0x%x) unidentified%s\n", RED, c, (unsigned)c, GREY);
		failed = true;
	}

	if (!failed && !open.empty())
	{
		bufprintf(err, "%sUnmatched '(' at position %d%s\n", RED, open.front(), GREY);
		failed = true;
	}
	if (failed || L.count == 0)
	{
		free_symbol_list(L.sym, L.count);
		return NULL;
	}

	// Implied products between an operand's end and the next operand's start
	int implied = 0;
	for (int i = 0; i + 1 < L.count; i++) implied += L.sym[i].ends_operand && L.sym[i + 1].starts_operand;
	if (implied)
	{
		symbol_list M;
		M.as = alloc_enough_pattern(&M.sym, (size_t)L.count + implied, 0, sizeof(vnip_symbol_t), 0, 2.);
		std::vector<int> new_index(L.count);
		for (int i = 0, shift = 0; i < L.count; i++)
		{
			if (i && L.sym[i - 1].ends_operand && L.sym[i].starts_operand) shift++;
			new_index[i] = i + shift;
		}
		for (int i = 0; i < L.count; i++)
		{
			if (i && L.sym[i - 1].ends_operand && L.sym[i].starts_operand)
			{
				vnip_symbol_t *s = M.add(vnip_sym_operator, L.sym[i].depth, "*", 1);
				s->precedence = 3;
				s->starts_operand = s->ends_operand = 0;
				if (verbose) bufprintf(err, "Implied '*' operator added\n");
			}
			M.sym[M.count] = L.sym[i];
			if (L.sym[i].match >= 0) M.sym[M.count].match = new_index[L.sym[i].match];
			M.count++;
		}
		free(L.sym);
		L = M;
		M.sym = NULL;
	}

	if (max_depth) *max_depth = deepest;
	if (count) *count = L.count;
	if (allocated) *allocated = L.as;
	return L.sym;
}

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

	const char type_letter = real ? 'r' : 'd';
	const char *const *op_cmd = real ? op_cmd_r : op_cmd_d;
	bool failed = false, assigned = false;
	reducer R(sym, n);

	// Candidates of each depth: calls and plain brackets, then operators
	std::vector<std::vector<int>> groups(max_depth + 1), ops(max_depth + 1);
	for (int i = 0; i < n; i++)
	{
		int d = std::clamp(sym[i].depth, 0, max_depth);
		if (sym[i].type == vnip_sym_function || sym[i].type == vnip_sym_bracket_open)
			groups[d].push_back(i);
		else if (sym[i].type == vnip_sym_operator)
			ops[d].push_back(i);
		else if (sym[i].type == vnip_sym_variable && is_temporary_name(&sym[i], var_prefix))
		{
			bufprintf(err, "%sVariable name '%.*s' is reserved for temporaries.%s\n", RED, sym[i].len,
			          sym[i].text, GREY);
			failed = true;
			break;
		}
	}

	for (int depth = max_depth; depth >= 0 && !failed; depth--)
	{
		// Calls and plain brackets, last to first
		for (auto it = groups[depth].rbegin(); it != groups[depth].rend() && !failed; ++it)
		{
			int i = *it;
			vnip_symbol_t *s = &sym[i];
			int close = s->match;

			if (s->type == vnip_sym_bracket_open)
			{
				int inner = R.nxt[i];
				if (inner == close || R.nxt[inner] != close || !is_operand(&sym[inner]))
				{
					int len = (int)(sym[close].text + sym[close].len - s->text);
					bufprintf(err,
					          "%sBracket '%.*s' doesn't reduce to one symbol, an operator must be "
					          "missing.%s\n",
					          RED, len, s->text, GREY);
					failed = true;
					break;
				}
				R.unlink(i);
				R.unlink(close);
				continue;
			}

			// A call: operands separated by commas between its brackets
			int open = R.nxt[i];
			bool want_operand = true, any = false;
			for (int j = R.nxt[open]; j != close; j = R.nxt[j])
			{
				bool ok = want_operand ? is_operand(&sym[j]) : sym[j].type == vnip_sym_comma;
				if (!ok)
				{
					failed = true;
					break;
				}
				any = true;
				want_operand = !want_operand;
			}
			if (failed || (any && want_operand))
			{
				bufprintf(err, "%sFunction '%.*s' has an empty or malformed argument.%s\n", RED, s->len,
				          s->text, GREY);
				failed = true;
				break;
			}

			for (int j = R.nxt[open]; j != close; j = R.nxt[j]) R.release(&sym[j]);
			int k = R.td.take();
			if (result_name && depth == 0 && R.count <= 4)
			{
				bufprintf(out, "%s = %.*s%s", result_name, s->len, s->text, func_suffix);
				assigned = true;
			}
			else
				bufprintf(out, "%c %sv%d = %.*s%s", type_letter, var_prefix, k, s->len, s->text,
				          func_suffix);
			for (int j = R.nxt[open]; j != close; j = R.nxt[j]) print_any_var(out, &sym[j], var_prefix);
			bufprintf(out, "\n");

			for (int j = open, next; j != -1; j = next)
			{
				next = R.nxt[j];
				R.unlink(j);
				if (j == close) break;
			}
			reducer::make_tmp(s, vnip_sym_tmp_d, k);
		}
		if (failed) break;

		// Operators by precedence: leftmost first, rightmost first for powers
		std::vector<int> &order = ops[depth];
		std::stable_sort(order.begin(), order.end(),
		                 [&](int a, int b)
		                 {
			                 if (sym[a].precedence != sym[b].precedence)
				                 return sym[a].precedence > sym[b].precedence;
			                 return sym[a].precedence == 5 ? a > b : a < b;
		                 });
		for (int i : order)
		{
			vnip_symbol_t *s = &sym[i];
			int op = find_op(s);
			if (op < 0)
			{
				bufprintf(err, "%sOperator '%.*s' unknown.%s\n", RED, s->len, s->text, GREY);
				failed = true;
				break;
			}
			int left = R.prv[i], right = R.nxt[i];
			if (right < 0)
			{
				bufprintf(err, "%sOperator '%.*s' is the final symbol.%s\n", RED, s->len, s->text,
				          GREY);
				failed = true;
				break;
			}
			if (left < 0 || !is_operand(&sym[left]) || !is_operand(&sym[right]))
			{
				bufprintf(err, "%sOperator '%.*s' is missing an operand.%s\n", RED, s->len, s->text,
				          GREY);
				failed = true;
				break;
			}

			bool cmp = op < 6;
			R.release(&sym[left]);
			R.release(&sym[right]);
			int k = cmp ? R.ti.take() : R.td.take();
			if (op >= 12) // ^- and ^+: the exponent's sign first
			{
				int m = R.td.take();
				bufprintf(out, "%c %sv%d = %s%s 0", type_letter, var_prefix, m,
				          op == 12 ? "sub" : "add", func_suffix);
				print_any_var(out, &sym[right], var_prefix);
				bufprintf(out, "\n");
				reducer::make_tmp(&sym[right], vnip_sym_tmp_d, m);
				R.td.release(m);
			}

			if (result_name && depth == 0 && R.count <= 3)
			{
				bufprintf(out, "%s = %s%s", result_name, op_cmd[op], cmp ? "" : func_suffix);
				assigned = true;
			}
			else if (cmp)
				bufprintf(out, "i %si%d = %s", var_prefix, k, op_cmd[op]);
			else
				bufprintf(out, "%c %sv%d = %s%s", type_letter, var_prefix, k, op_cmd[op], func_suffix);
			print_any_var(out, &sym[left], var_prefix);
			if (cmp) bufprintf(out, " %.*s", s->len, s->text);
			print_any_var(out, &sym[right], var_prefix);
			bufprintf(out, "\n");

			R.unlink(right);
			R.unlink(i);
			reducer::make_tmp(&sym[left], cmp ? vnip_sym_tmp_i : vnip_sym_tmp_d, k);
		}
	}

	if (!failed)
	{
		if (R.count != 1)
		{
			bufprintf(err, "%s%d symbols remain instead of the expected 1.%s\n", RED, R.count, GREY);
			failed = true;
		}
		else if (!is_operand(&sym[R.head]))
		{
			bufprintf(err, "%sExpression doesn't reduce to a value.%s\n", RED, GREY);
			failed = true;
		}
		else if (!result_name)
		{
			bufprintf(out, real ? "return_real" : "return");
			print_any_var(out, &sym[R.head], var_prefix);
			bufprintf(out, "\n");
		}
		else if (!assigned)
		{
			bufprintf(out, "%s =", result_name);
			print_any_var(out, &sym[R.head], var_prefix);
			bufprintf(out, "\n");
		}
	}

	free_symbol_list(sym, n);
	if (failed) free_buf(out);
	return out;
}
