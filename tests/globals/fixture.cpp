// One global of each kind that tools/list_globals.sh tells apart; tests/globals/expected.txt is what it prints.
#include <cstdint>

int plain_global = 1;
static int file_static;
thread_local int thread_global;
static thread_local int thread_static;
namespace
{
int unnamed_static;
}
struct holder_t
{
	static int member;
};
int holder_t::member;
inline thread_local int inline_view;
double *zero_pointer;

// Constants, with and without relocations: not listed.
const char *const const_names[] = {"a", "b"};
const int32_t const_table[3] = {1, 2, 3};
constexpr double const_expr[2] = {0.5, 1.5};

void fixture_set(int k) { file_static = thread_static = unnamed_static = holder_t::member = inline_view = k; }

int fixture_touch(int k)
{
	static int local_count = 0;
	static const char *const local_names[] = {"x", "y"};
	thread_local int local_thread = 0;
	local_count += k;
	local_thread += k;
	return local_count + local_thread + file_static + thread_static + unnamed_static + holder_t::member +
	       inline_view + (int)const_table[k & 1] + (int)const_expr[k & 1] + local_names[k & 1][0] +
	       const_names[k & 1][0];
}
