// A plain TIFF LZW encoder for tests and benchmarks: codes most significant bit first, widening one code early, a
// clear code first and whenever the dictionary fills. Without clears it keeps 12-bit codes once 4096 entries exist
// and adds nothing more; end_code ends the stream with code 257.
#pragma once
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

inline std::vector<uint8_t> lzw_encode(const std::vector<uint8_t> &in, bool clears = true, bool end_code = true)
{
	std::vector<uint8_t> out;
	uint64_t acc = 0;
	int acc_bits = 0, bits = 9, maxcode = 510, next_dec = 258, emitted = 0;
	auto put = [&](int code)
	{
		acc = acc << bits | (uint64_t)code;
		acc_bits += bits;
		while (acc_bits >= 8)
		{
			acc_bits -= 8;
			out.push_back((uint8_t)(acc >> acc_bits));
		}
		if (code == 256)
		{
			bits = 9, maxcode = 510, next_dec = 258, emitted = 0;
			return;
		}
		if (++emitted >= 2 && next_dec < 4096) next_dec++;
		if (next_dec > maxcode && bits < 12) bits++, maxcode = (1 << bits) - 2;
	};
	std::map<std::pair<int, int>, int> dict;
	int next = 258, w = -1;
	if (clears) put(256);
	for (uint8_t c : in)
	{
		if (w < 0)
		{
			w = c;
			continue;
		}
		auto it = dict.find({w, c});
		if (it != dict.end())
		{
			w = it->second;
			continue;
		}
		put(w);
		if (clears || next < 4096) dict[{w, c}] = next++;
		w = c;
		if (clears && next >= 4094)
		{
			put(w);
			put(256);
			dict.clear();
			next = 258;
			w = -1;
		}
	}
	if (w >= 0) put(w);
	if (end_code) put(257);
	if (acc_bits) out.push_back((uint8_t)(acc << (8 - acc_bits)));
	return out;
}
