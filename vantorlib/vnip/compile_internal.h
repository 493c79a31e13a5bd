// Shared helpers of the compiler's source files (compilation.cpp, compile_lines.cpp, compile_values.cpp).
#pragma once

#include <string>
#include <vector>

#include "vantorlib/vnip/compilation.h"

// The library's text-colour codes U+E003 (red) and U+E009 (grey) in UTF-8.
#define VNIP_RED "\xEE\x80\x83"
#define VNIP_GREY "\xEE\x80\x89"

// The blank-separated words of a line.
std::vector<std::string> vnip_split_words(const char *line);

// Compiles ctx->line_text, line number ctx->line.
void vnip_compile_line(vnip_compilation_t *ctx);

int vnip_new_register(char type, vnip_compilation_t *ctx);
int vnip_fits_operand(int64_t v);
int vnip_register_operand(int index, vnip_compilation_t *ctx);
void vnip_add_pending_jump(int loc, size_t pos, vnip_compilation_t *ctx);
void vnip_place_location(int value_index, vnip_compilation_t *ctx);
// Emits the copy or conversion [op][dst][src] between two register values; 0, or -1 after a message.
int vnip_emit_copy(int dst, int src, vnip_compilation_t *ctx);
