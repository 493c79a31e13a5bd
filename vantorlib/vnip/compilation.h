// The vnip compiler: turns lines of the vnip line language into the words of a program (program.h).
//
// Line forms (words separated by blanks):
//   NAME:                          places the location NAME
//   return A [B ...]               stores double returns (return_real for real returns)
//   if VAR goto LOC                jumps when the integer VAR is non-zero
//   set0 VAR / inc1 VAR            sets a double or integer to 0 / adds 1
//   [d|i|r] NAME = RIGHT           declares and/or assigns; RIGHT is a command with its arguments,
//                                  a call of an input function with its arguments, or one value
//   expr NAME = INFIX              an infix expression assigned to the declared NAME
// Every other line is ignored. Diagnostics are appended to the optional error buffer.
#pragma once

// The deepest nesting of compilations (a constant text is evaluated by compiling it in turn); deeper
// nesting is a compile error.
#define VNIP_MAX_COMPILE_DEPTH 8

#include <cstddef>
#include <cstdint>

#include "vantorlib/core/buffer.h"
#include "vantorlib/vnip/program.h"

// One input row. The signature says what the row is:
//   "d", "i", "r"      a constant register copied from ptr at compile time (zero without ptr)
//   "pd", "pi", "pr"   a variable read through ptr at the start of every run
//   "f" + result type + argument types   a function at ptr
//   "l"                a location at the position *(int *) ptr (-1, not placed, without ptr)
// A row named "vnip_real_functions" whose ptr is a vnip_real_functions_t enables the real type.
typedef struct
{
	const char *name;
	void *ptr;
	const char *sig;
} vnip_input_t;

// Compiles text into prog (zeroed first) against the input rows, with return_count (0 to 8) return slots.
// prog->valid is set only when every line compiled without error and no forward jump is left unresolved.
// The words always end in op_end. The caller frees prog with free_vnip, valid or not. Returns prog.
vnip_t *vnip_compile(vnip_t *prog, const char *text, const vnip_input_t *inputs, int input_count, int return_count,
                     buffer_t *err);

// ---- Compiler internals (exposed for the compiler's own source files and tests) ----

enum
{
	vnip_kind_double = 1,
	vnip_kind_int = 2,
	vnip_kind_real = 3,
	vnip_kind_input = 4,
	vnip_kind_location = 5,
};

// One named value: a register, an input slot or a location.
typedef struct
{
	char *name;
	uint64_t hash; // get_string_hash of the name
	char *sig;     // signature copy ("d", "i", "r", "pd", "fdd", "l", ...)
	int kind;      // vnip_kind_*
	int index;     // register number, real byte offset, input slot or location number
} vnip_value_t;

typedef struct
{
	vnip_t *prog; // registers, inputs and returns are built directly in the program

	int16_t *op;
	size_t op_count, op_as;

	vnip_value_t *value;
	int *loc_pos; // position of each location, -1 while not placed

	size_t vd_as, vi_as, vr_as, in_as, loc_count, loc_as, value_count, value_as;
	int vd_count, vi_count, vr_count, in_count;

	int real_enabled, error;
	int rd[8], ri[8], rr[8]; // value indices of the scratch registers rd0-rd7, ri0-ri7, rr0-rr7

	buffer_t *err;
	const vnip_input_t *inputs;
	int input_count;

	int unresolved;                     // forward jumps not resolved yet
	struct vnip_compile_index_t *index; // name lookup by hash and the pending jumps of each location
	int line;                           // line being compiled, -1 outside the lines
	const char *line_text;
} vnip_compilation_t;

// Appends a message to the error buffer, framed by the red and grey text-colour codes, and sets the error flag.
void vnip_error(vnip_compilation_t *ctx, const char *format, ...) __attribute__((format(printf, 2, 3)));

int vnip_find_value(const char *name, vnip_compilation_t *ctx);
int vnip_add_value(const char *name, void *ptr, const char *sig, vnip_compilation_t *ctx);
int vnip_add_value_at_reg_index(int index, const char *name, void *ptr, const char *sig, vnip_compilation_t *ctx);
size_t alloc_opcode(vnip_compilation_t *ctx, int n);
void prepend_opcode(vnip_compilation_t *ctx, int n);
int convert_pointer_to_variable(int index, vnip_compilation_t *ctx);
int convert_expression_to_variable(const char *text, vnip_compilation_t *ctx);
int vnip_find_convert_value(const char *text, vnip_compilation_t *ctx);
int vnip_find_cvt_opcode(char from, char to);
int vnip_convert_mismatched_var_to_register(int *index, char type, int position, vnip_compilation_t *ctx);
// words: count argument words; types: one letter per argument; first_position: the argument position of
// words[0] (1 for calls, the function being position 0). Fills indices; 0, or -1 after a message.
int vnip_get_arguments(const char *const *words, int count, const char *types, int first_position, int *indices,
                       vnip_compilation_t *ctx);

// Type letter of a register value ('d', 'i', 'r'), 0 for other kinds.
char vnip_value_type(const vnip_compilation_t *ctx, int index);
