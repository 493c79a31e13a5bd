/*
 * Compares, character for character, the listing that an infix expression is translated into: one
 * line per operation, results handed on through numbered temporaries, then a return line or an
 * assignment to a named result. Listing tests go through one helper that runs the translation and
 * turns its two buffers into strings. Malformed input must leave the listing empty and give one
 * message, while blank input gives neither. The last two tests work a level lower, on the symbol
 * list with its depths and bracket matches, and on the helpers that move symbols, print them and
 * hand out free indexes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "vantorlib/vnip/infix.h"

namespace
{
const std::string RED = "\xEE\x80\x83", GREY = "\xEE\x80\x89";

struct listing_result
{
	std::string lines, err;
	// Kept apart from lines because a null buffer and an allocated but empty one both become "";
	// this is true only for the null one.
	bool empty;
};

// The defaults give the plain form: no suffix, prefix or named result, and lines typed d. Both
// buffers are copied into strings before they are freed, so the returned value owns its text.
listing_result listing(const char *expr, const char *suffix = "", const char *prefix = "", const char *result = NULL,
                       int real = 0)
{
	buffer_t out{}, err{};
	expression_to_vnip_listing(&out, expr, suffix, prefix, result, real, &err, 0);
	listing_result r{out.buf ? out.buf : "", err.buf ? err.buf : "", out.len == 0 && out.buf == NULL};
	free_buf(&out);
	free_buf(&err);
	return r;
}
} // namespace

TEST(InfixListing, ReducesByPrecedenceAndDepth)
{
	// A temporary is reused once its value is consumed: for 2*x+1, v0 holds the product and is
	// then overwritten by the sum. A sign inside an exponent differs, taking v1 while the power
	// gets v0. Comparisons yield integers, numbered separately from i0.
	struct
	{
		const char *expr, *lines;
	} cases[] = {
	    {"2*x+1", "d v0 = mul 2 x\nd v0 = add v0 1\nreturn v0\n"},
	    {"-x^2", "d v0 = pow x 2\nd v0 = sub 0 v0\nreturn v0\n"},
	    {"2^-x", "d v1 = sub 0 x\nd v0 = pow 2 v1\nreturn v0\n"},
	    {"max(a, b+1)", "d v0 = add b 1\nd v0 = max a v0\nreturn v0\n"},
	    {"a<b", "i i0 = cmp a < b\nreturn i0\n"},
	    {"7", "return 7\n"},
	    {"1;6", "return 1+6/12\n"},
	    {"1;6;3", "return 1+6/12+3/144\n"},
	    {"2 3", "d v0 = mul 2 3\nreturn v0\n"},
	    {"f(a b)", "d v0 = mul a b\nd v0 = f v0\nreturn v0\n"},
	    {"2*-3", "d v0 = sub 0 3\nd v0 = mul 2 v0\nreturn v0\n"},
	    {"a-b-c", "d v0 = sub a b\nd v0 = sub v0 c\nreturn v0\n"},
	    {"2^3^2", "d v0 = pow 3 2\nd v0 = pow 2 v0\nreturn v0\n"},
	    {"f()", "d v0 = f\nreturn v0\n"},
	    {"f (x)", "d v0 = mul f x\nreturn v0\n"},
	    // both brackets at depth 1 are reduced together, the product first
	    {"(a+b)*(c*d)", "d v0 = mul c d\nd v1 = add a b\nd v0 = mul v1 v0\nreturn v0\n"},
	    // calls of one depth are reduced last to first
	    {"f(x)+g(y)", "d v0 = g y\nd v1 = f x\nd v0 = add v1 v0\nreturn v0\n"},
	    {"(a)(b)", "d v0 = mul a b\nreturn v0\n"},
	    {"2(x+1)", "d v0 = add x 1\nd v0 = mul 2 v0\nreturn v0\n"},
	    {"a<b+1", "d v0 = add b 1\ni i0 = cmp a < v0\nreturn i0\n"},
	    {"1 -  -3", "d v0 = sub 0 3\nd v0 = sub 1 v0\nreturn v0\n"},
	    // a sign after a power belongs to the exponent, blanks or not; signs in a row combine
	    {"2 ^ -1", "d v1 = sub 0 1\nd v0 = pow 2 v1\nreturn v0\n"},
	    {"2^ +3", "d v1 = add 0 3\nd v0 = pow 2 v1\nreturn v0\n"},
	    {"2^--3", "d v1 = add 0 3\nd v0 = pow 2 v1\nreturn v0\n"},
	    {"--x", "d v0 = add 0 x\nreturn v0\n"},
	    {"2*-+-3", "d v0 = add 0 3\nd v0 = mul 2 v0\nreturn v0\n"},
	    // a name is cut after 32 characters
	    {"abcdefghijklmnopqrstuvwxyzABCDEFGH", "d v0 = mul abcdefghijklmnopqrstuvwxyzABCDEF GH\nreturn v0\n"},
	};
	for (auto &c : cases)
	{
		listing_result r = listing(c.expr);
		EXPECT_EQ(r.lines, c.lines) << c.expr;
		EXPECT_EQ(r.err, "") << c.expr;
	}
}

TEST(InfixListing, ResultNamePrefixAndRealType)
{
	// The named result receives the last operation directly, so the sum takes no temporary. The
	// prefix goes on temporaries only, not on a, b, c or x.
	EXPECT_EQ(listing("a*b+c", "", "exprd_", "x").lines, "d exprd_v0 = mul a b\nx = add exprd_v0 c\n");
	EXPECT_EQ(listing("(a<b)+1", "", "exprd_", "x").lines, "i exprd_i0 = cmp a < b\nx = add exprd_i0 1\n");
	EXPECT_EQ(listing("f()", "", "", "x").lines, "x = f\n");
	EXPECT_EQ(listing("f(a)", "", "", "x").lines, "x = f a\n");
	// A call with two arguments goes through v0 before x, unlike the calls above with none or one.
	EXPECT_EQ(listing("max(a,b)", "", "", "x").lines, "d v0 = max a b\nx = v0\n");
	EXPECT_EQ(listing("7", "", "", "x").lines, "x = 7\n");
	EXPECT_EQ(listing("a<b", "", "", "x").lines, "x = cmp a < b\n");

	// With real set, lines are typed r and the suffix is added to function and operation names. A
	// comparison stays an i line and becomes cmpr, without the suffix.
	EXPECT_EQ(listing("sqrt(x)+1", "_", "", NULL, 1).lines, "r v0 = sqrt_ x\nr v0 = add_ v0 1\nreturn_real v0\n");
	EXPECT_EQ(listing("1<2", "_", "", NULL, 1).lines, "i i0 = cmpr 1 < 2\nreturn_real i0\n");
	EXPECT_EQ(listing("2^-x", "_", "", NULL, 1).lines, "r v1 = sub_ 0 x\nr v0 = pow_ 2 v1\nreturn_real v0\n");
	EXPECT_EQ(listing("a<b", "_", "", "y", 1).lines, "y = cmpr a < b\n");
}

TEST(InfixListing, MalformedTextGivesEmptyListingAndMessage)
{
	// One character over the limit, so the shortest text that must be refused for its length.
	std::string too_long(VNIP_EXPRESSION_MAX_LENGTH + 1, '1');
	struct
	{
		// A '*' or a comma where an operand is due, as in "*2" or "f(,1)", is reported as an
		// unidentified character, not as a missing operand. In "1,2" no call consumes the comma,
		// so it counts as one of the three symbols left.
		std::string expr, err;
	} cases[] = {
	    {"(1,2)", "Bracket '(1,2)' doesn't reduce to one symbol, an operator must be missing."},
	    {"()", "Bracket '()' doesn't reduce to one symbol, an operator must be missing."},
	    {"1,2", "3 symbols remain instead of the expected 1."},
	    {"2*", "Operator '*' is the final symbol."},
	    {"*2", "Character '*' (0x2a) unidentified"},
	    {"1; 6", "Character ';' (0x3b) unidentified"},
	    {"3)", "Unmatched ')' at position 1"},
	    {"sin(1", "Unmatched '(' at position 1"},
	    {"((1)", "Unmatched '(' at position 0"},
	    {"2 \xC3\xA9", "Character 0xc3 unidentified"},
	    {"a # b", "Character '#' (0x23) unidentified"},
	    {"f(,1)", "Character ',' (0x2c) unidentified"},
	    // a comparison run that the table lacks, and operands that are brackets or commas
	    {"a<-1", "Operator '<-' unknown."},
	    {"a=1", "Operator '=' unknown."},
	    {"(2*)", "Operator '*' is missing an operand."},
	    {"(-)", "Operator '-' is missing an operand."},
	    {"f(1,)", "Function 'f' has an empty or malformed argument."},
	    {"f(1,2,)", "Function 'f' has an empty or malformed argument."},
	    {"v0+1", "Variable name 'v0' is reserved for temporaries."},
	    {too_long, "Expression too long (65537 bytes, at most 65536)"},
	};
	for (auto &c : cases)
	{
		listing_result r = listing(c.expr.c_str());
		// No partial listing may remain, whichever step fails; a caller could otherwise go on with
		// half an expression.
		EXPECT_TRUE(r.empty) << c.expr;
		EXPECT_EQ(r.err, RED + c.err + GREY + "\n") << c.expr;
	}

	// no symbols: empty listing, no message
	for (const char *blank : {"", "   ", " \t\n"})
	{
		listing_result r = listing(blank);
		EXPECT_TRUE(r.empty);
		EXPECT_EQ(r.err, "");
	}
	// a temporary's spelling is only reserved with this listing's prefix
	EXPECT_EQ(listing("v0+1", "", "exprd_", "x").lines, "x = add v0 1\n");
}

TEST(InfixListing, LongAndDeepTextsStayLinear)
{
	// 10,000 characters of sums, and brackets nested 3,000 deep
	std::string sum = "1";
	while (sum.size() < 10000) sum += "+1";
	listing_result r = listing(sum.c_str());
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), '\n'), 5001);
	// The last 26 characters are the final addition, 16 with its newline, and the return line, 10.
	// The addition still uses v0, so the length of a sum doesn't raise the number of temporaries.
	EXPECT_EQ(r.lines.substr(r.lines.size() - 26), "d v0 = add v0 1\nreturn v0\n");

	// Brackets around a single symbol vanish without producing a line.
	std::string deep = std::string(3000, '(') + "x" + std::string(3000, ')');
	EXPECT_EQ(listing(deep.c_str()).lines, "return x\n");
	std::string calls;
	// The innermost call is reduced first, so the listing opens with f 1; 12 characters cover that
	// line, its newline and the start of the next.
	for (int i = 0; i < 1000; i++) calls += "f(";
	calls += "1" + std::string(1000, ')');
	r = listing(calls.c_str());
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.lines.substr(0, 12), "d v0 = f 1\nd");

	// One ')' short: the closing brackets pair with the inner ones and leave the outermost, at
	// position 0, open.
	std::string unbalanced = std::string(5000, '(') + "1" + std::string(4999, ')');
	r = listing(unbalanced.c_str());
	EXPECT_TRUE(r.empty);
	EXPECT_EQ(r.err, RED + "Unmatched '(' at position 0" + GREY + "\n");
}

TEST(InfixSymbols, TypesDepthsMatchesAndImpliedProducts)
{
	// Neither -1 is a valid result for this text, so an output left unset would show.
	int depth = -1, count = -1;
	size_t as = 0;
	buffer_t trace{};
	// 2 * f ( x ) * ( y ) with two implied products
	vnip_symbol_t *s = expression_to_symbol_list("2f(x)(y)", &trace, 1, &depth, &count, &as);
	ASSERT_NE(s, nullptr);
	ASSERT_EQ(count, 10);
	EXPECT_EQ(depth, 1);
	EXPECT_GE(as, (size_t)count);
	const int types[10] = {
	    vnip_sym_value,    vnip_sym_operator,           vnip_sym_function, vnip_sym_func_bracket_open,
	    vnip_sym_variable, vnip_sym_func_bracket_close, vnip_sym_operator, vnip_sym_bracket_open,
	    vnip_sym_variable, vnip_sym_bracket_close};
	// An opening bracket carries the depth outside it and a closing one the depth inside, so "(x)"
	// runs 0, 1, 1.
	const int depths[10] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1};
	for (int i = 0; i < 10; i++)
	{
		EXPECT_EQ(s[i].type, types[i]) << i;
		EXPECT_EQ(s[i].depth, depths[i]) << i;
	}
	EXPECT_EQ(s[1].precedence, 3);
	// The function name and its opening bracket both hold the index of the closing one, 5, while
	// the closing bracket points back to the opening one, 3, and not to the name.
	EXPECT_EQ(s[2].match, 5);
	EXPECT_EQ(s[3].match, 5);
	EXPECT_EQ(s[5].match, 3);
	EXPECT_EQ(s[7].match, 9);
	EXPECT_EQ(s[9].match, 7);
	EXPECT_EQ(s[6].precedence, 3);
	free_symbol_list(s, count);
	// The implied products stand at indexes 1 and 6 but come last in the trace, because they are
	// inserted after the whole text has been read.
	EXPECT_EQ(std::string(trace.buf), "Value, 1 chars\nFunction named 'f', 1 chars\nFunction bracket open\n"
	                                  "Variable named 'x', 1 chars\nFunction bracket close\nBracket open\n"
	                                  "Variable named 'y', 1 chars\nBracket close\nImplied '*' operator added\n"
	                                  "Implied '*' operator added\n");
	free_buf(&trace);

	// strtod reads before names do; a dozenal text is owned by its symbol
	s = expression_to_symbol_list("inf 0x10 1;6", NULL, 0, &depth, &count, &as);
	// Three values and the two products implied between them.
	ASSERT_EQ(count, 5);
	EXPECT_EQ(std::string(s[0].text, s[0].len), "inf");
	EXPECT_EQ(std::string(s[2].text, s[2].len), "0x10");
	EXPECT_EQ(std::string(s[4].text, s[4].len), "1+6/12");
	EXPECT_TRUE(s[4].owned);
	free_symbol_list(s, count);

	EXPECT_EQ(expression_to_symbol_list("  ", NULL, 0, &depth, &count, &as), nullptr);
	// The count must be set even when no list is returned; it would otherwise still be 5.
	EXPECT_EQ(count, 0);
}

TEST(InfixHelpers, SymMovePrintAnyVarFindResTaken)
{
	vnip_symbol_t s[6] = {};
	// Here -1 stands for no partner, because 0 is a valid index.
	for (int i = 0; i < 6; i++) s[i].match = -1;
	s[0].match = 4; // ( a b c ) d
	s[4].match = 0;
	s[5].tmp = 5;
	int count = 6;
	// Symbols from index 3 on move down to 1, so their indexes fall by 2. A match has to follow
	// its target: 4 becomes 2, while the closing bracket's match of 0 lies before the moved part
	// and stays. The tmp value 5 marks d, which lands at index 3.
	sym_move(s, &count, 1, 3); // delete a b
	EXPECT_EQ(count, 4);
	EXPECT_EQ(s[0].match, 2);
	EXPECT_EQ(s[2].match, 0);
	EXPECT_EQ(s[3].tmp, 5);
	sym_move(s, &count, 2, 1); // open a gap of one at 1
	EXPECT_EQ(count, 5);
	EXPECT_EQ(s[0].match, 3);
	EXPECT_EQ(s[3].match, 0);
	EXPECT_EQ(s[4].tmp, 5);

	buffer_t out{};
	// The length of 2 cuts the text "xyz" to "xy". Each printed symbol gets a blank in front, and
	// the comma adds nothing at all.
	vnip_symbol_t v = {vnip_sym_variable, 0, -1, 0, -1, 1, 1, "xyz", 2, 0};
	print_any_var(&out, &v, "p_");
	v.type = vnip_sym_tmp_d;
	v.tmp = 3;
	print_any_var(&out, &v, "p_");
	v.type = vnip_sym_tmp_i;
	print_any_var(&out, &v, "");
	v.type = vnip_sym_comma;
	print_any_var(&out, &v, "");
	EXPECT_EQ(std::string(out.buf), " xy p_v3 i3");
	free_buf(&out);

	// Each call returns the lowest free index and marks it taken, so the same array gives 1, then
	// 2, then -1 once it is full.
	int flags[3] = {1, 0, 0};
	EXPECT_EQ(find_res_taken(flags, 3), 1);
	EXPECT_EQ(find_res_taken(flags, 3), 2);
	EXPECT_EQ(find_res_taken(flags, 3), -1);
}
