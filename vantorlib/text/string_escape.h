// Indented and escaped output.
#pragma once

#include <cstdint>
#include <cstdio>

void fprint_indent(FILE *file, const char *indent, int depth, const char *text);
void fprint_escaped_byte(FILE *file, uint8_t prev, uint8_t c);
int convert_file_to_header_const_string(const char *path); // writes path + ".h"; 1 on success
char *text_to_multiline_c_literal(const char *text, int join);
