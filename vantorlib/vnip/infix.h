// Infix front end of vnip: cuts an infix expression into symbols, then reduces them into lines of the
// vnip line language, one line per operator or function call, each assigning a numbered temporary.
//
// Precedence, tightest last: comparisons (== < > <= >= !=) 1, + - 2, * / % 3, a sign 4, ^ 5
// (^ groups to the right). Adjacent operands multiply: 2x, 2(x+1), (a)(b). "1;6;3" is dozenal.
// Errors are appended to the optional error buffer, framed by the red and grey text-colour codes.
#pragma once

#include <cstddef>

#include "vantorlib/core/buffer.h"

// Symbol types
enum
{
	vnip_sym_value = 1,
	vnip_sym_operator = 2,
	vnip_sym_variable = 3,
	vnip_sym_function = 4,
	vnip_sym_bracket_open = 5,
	vnip_sym_bracket_close = 6,
	vnip_sym_func_bracket_open = 7,
	vnip_sym_func_bracket_close = 8,
	vnip_sym_comma = 9,
	vnip_sym_tmp_d = 10, // double (or real) temporary, made during reduction
	vnip_sym_tmp_i = 11, // integer temporary, made during reduction
};

// Longest expression text accepted (bytes); longer texts are refused with a message.
#define VNIP_EXPRESSION_MAX_LENGTH 65536

typedef struct
{
	int type;       // vnip_sym_*
	int depth;      // bracket depth; an open bracket carries the depth outside it
	int match;      // bracket partner, or a function name's closing bracket; -1 when none
	int precedence; // operators only
	int tmp;        // temporary number of a reduced symbol, -1 otherwise
	int starts_operand;
	int ends_operand;
	const char *text; // into the expression, a static text, or owned
	int len;
	int owned; // text was allocated by the tokeniser (dozenal numbers)
} vnip_symbol_t;

// Cuts expr into symbols. Returns the array (free it with free_symbol_list), or NULL on failure or when the text
// holds no symbol, with *count 0. The deepest bracket depth goes to *max_depth, the allocated element count to
// *allocated. With verbose set every symbol is traced into err.
vnip_symbol_t *expression_to_symbol_list(const char *expr, buffer_t *err, int verbose, int *max_depth, int *count,
                                         size_t *allocated);

// Frees the owned texts of count symbols, then the array. NULL is ignored.
void free_symbol_list(vnip_symbol_t *symbols, int count);

// Writes the lines of expr into out (started empty); out is freed and zeroed on failure, so an empty out means
// the expression failed. func_suffix goes after every command and function name ("_" for the real type),
// var_prefix before every temporary's name; result_name, when given, makes the last line assign that variable
// instead of returning. real selects the real type (type letter r, cmpr, return_real). Returns out.
buffer_t *expression_to_vnip_listing(buffer_t *out, const char *expr, const char *func_suffix, const char *var_prefix,
                                     const char *result_name, int real, buffer_t *err, int verbose);

// Moves the symbols from index from to the end so that they start at to (deleting when from > to, opening a gap
// when from < to), adjusts *count, and shifts every match index at or beyond to by to - from.
void sym_move(vnip_symbol_t *symbols, int *count, int to, int from);

// Appends " text" for a value or variable, " <prefix>v<n>" / " <prefix>i<n>" for a double or integer temporary,
// nothing for any other symbol.
void print_any_var(buffer_t *out, const vnip_symbol_t *symbol, const char *var_prefix);

// Takes the first free (0) flag of count: sets it to 1 and returns its index, or -1 when all are taken.
int find_res_taken(int *flags, int count);
