/*
 * Answers whether a CPU feature, chosen by an index from 0 to 14, is present. The first query
 * reads the CPUID words and XCR0 into the statics under call_once, and later ones only decode them
 * with cpuinfo_from_words, which works from its arguments alone. check_cpuinfo applies the disable
 * mask before asking; check_cpuinfo_unmasked ignores it.
 */
#include "vantorlib/core/cpu_features.h"

#include <cpuid.h>
#include <mutex>

std::atomic<uint32_t> cpuinfo_disable_mask{0};

static std::once_flag cpu_words_once;
static uint32_t cpu_ecx1, cpu_edx1, cpu_ebx7;
static uint64_t cpu_xcr0;
static std::atomic<int> cpu_read_count{0};

void vn_cpuid(int regs[4], int leaf)
{
	unsigned a = 0, b = 0, c = 0, d = 0;
	__cpuid_count((unsigned)leaf, 0, a, b, c, d);
	regs[0] = (int)a;
	regs[1] = (int)b;
	regs[2] = (int)c;
	regs[3] = (int)d;
}

uint64_t vn_xgetbv(uint32_t index)
{
	int r[4];
	vn_cpuid(r, 1);
	if (((uint32_t)r[2] & (1u << 27)) == 0) // XGETBV is only usable with OSXSAVE
		return 0;
	uint32_t eax, edx;
	__asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
	return ((uint64_t)edx << 32) | eax;
}

int cpuinfo_from_words(int index, uint32_t ecx1, uint32_t edx1, uint32_t ebx7, uint64_t xcr0)
{
	auto bit = [](uint32_t w, int b) { return (int)((w >> b) & 1); };
	switch (index)
	{
	case 0:
		return bit(edx1, 26);
	case 1:
		return bit(ecx1, 0);
	case 2:
		return bit(ecx1, 9);
	case 3:
		return bit(ecx1, 19);
	case 4:
		return bit(ecx1, 20);
	case 5:
		return bit(ecx1, 12);
	case 6:
		return bit(ecx1, 29);
	case 7:
		return bit(ebx7, 3);
	case 8:
		return bit(ebx7, 8);
	case 9:
		// AVX needs more than its own bit: the operating system must also have enabled XGETBV and
		// the saving of both XMM and YMM state (XCR0 bits 1 and 2, together 6).
		return bit(ecx1, 27) && bit(ecx1, 28) && (xcr0 & 6) == 6;
	case 10:
		return cpuinfo_from_words(9, ecx1, edx1, ebx7, xcr0) && bit(ebx7, 5);
	case 11:
		return bit(ebx7, 16);
	case 12:
		return bit(ebx7, 26);
	case 13:
		return bit(ebx7, 27);
	case 14:
		return bit(ebx7, 28);
	default:
		return 0;
	}
}

static void read_cpu_words()
{
	int r[4];
	vn_cpuid(r, 0);
	int max_leaf = r[0];
	vn_cpuid(r, 1);
	cpu_ecx1 = (uint32_t)r[2];
	cpu_edx1 = (uint32_t)r[3];
	// Without leaf 7 its word keeps the static zero, so the features read from it come out as
	// absent.
	if (max_leaf >= 7)
	{
		vn_cpuid(r, 7);
		cpu_ebx7 = (uint32_t)r[1];
	}
	cpu_xcr0 = vn_xgetbv(0);
	cpu_read_count.fetch_add(1);
}

int check_cpuinfo_unmasked(int index)
{
	if (index < 0 || index > 14) return 0;
	std::call_once(cpu_words_once, read_cpu_words);
	return cpuinfo_from_words(index, cpu_ecx1, cpu_edx1, cpu_ebx7, cpu_xcr0);
}

int check_cpuinfo(int index)
{
	// The range check must come first, as it also keeps the shift within the mask's 32 bits.
	if (index < 0 || index > 14) return 0;
	if ((cpuinfo_disable_mask.load(std::memory_order_relaxed) >> index) & 1) return 0;
	return check_cpuinfo_unmasked(index);
}

int cpuinfo_read_count(void) { return cpu_read_count.load(); }
