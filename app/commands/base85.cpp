// Base-85 float blocks of the archives.
#include "app/commands/base85.h"

#include <cstring>

#include "app/document/front_end.h"
#include "vantorlib/core/log.h"

enum
{
	B85_ZERO = 37, // '%'
	B85_MAX = 121, // 'y'
	B85_END = 'z',
};

// memcpy reads the bits without breaking the aliasing rules and converts nothing, so NaN payloads
// reach the text unchanged.
static inline uint32_t float_bits(float v)
{
	uint32_t w;
	memcpy(&w, &v, sizeof w);
	return w;
}

thread_local int (*base85_row_written)(int64_t values) = nullptr;

void fprint_base85(FILE *stream, float **array, int rows, int values_per_row)
{
	if (key[KEY_REPLAYING].load(std::memory_order_relaxed)) return;
	if (array == NULL)
	{
		wrfprintf(stderr, "fprint_base85(): array is NULL\n");
		return;
	}
	if (stream == NULL) return;
	if (rows < 0) rows = 0;
	if (values_per_row < 0) values_per_row = 0;

	// The header gives the full count before a value is written, so a write ended early by the
	// hook holds fewer values than it announces.
	fprintf(stream, "Base85 %lld words\n", (long long)rows * values_per_row);

	// One row at a time through a local buffer rather than a character per call
	enum
	{
		CHUNK = 4096
	};
	char buf[CHUNK * 5];
	for (int y = 0; y < rows; y++)
	{
		const float *row = array[y];
		for (int x0 = 0; x0 < values_per_row; x0 += CHUNK)
		{
			const int n = values_per_row - x0 < CHUNK ? values_per_row - x0 : CHUNK;
			char *p = buf;
			for (int i = 0; i < n; i++)
			{
				uint32_t w = float_bits(row[x0 + i]);
				// Five digits are enough, as 85^5 = 4437053125 exceeds 2^32. For 1.0f the bits are
				// 1065353216, the digits 21, 62, 63, 34, 20 and the text ":cdG9".
				for (int k = 0; k < 5; k++)
				{
					*p++ = (char)(w % 85 + B85_ZERO);
					w /= 85;
				}
			}
			fwrite(buf, 1, (size_t)(p - buf), stream);
		}
		// The hook runs after the row is written; even when it stops the loop, the end mark below
		// is still added and the stream flushed.
		if (base85_row_written && !base85_row_written(values_per_row)) break;
	}
	fputs("z\n", stream);
	fflush(stream);
}

int64_t read_base85(const char *line, float **array, int rows, int values_per_row)
{
	if (array == NULL)
	{
		wrfprintf(stderr, "read_base85(): array is NULL\n");
		return 0;
	}
	if (line == NULL)
	{
		wrfprintf(stderr, "read_base85(): line is NULL\n");
		return 0;
	}
	if (rows < 1 || values_per_row < 1) return 0;

	static const uint32_t place[5] = {1u, 85u, 85u * 85u, 85u * 85u * 85u, 85u * 85u * 85u * 85u};
	const unsigned char *p = (const unsigned char *)line;
	int64_t decoded = 0;
	for (int y = 0; y < rows; y++)
		for (int x = 0; x < values_per_row; x++)
		{
			uint32_t w = 0;
			for (int k = 0; k < 5; k++)
			{
				const unsigned c = p[k];
				// This test comes before the next character is read, so a line cut inside a group
				// is never read beyond its NUL.
				if (c == 0 || c == B85_END || c < B85_ZERO || c > B85_MAX)
				{
					if (c == 0 || c == B85_END)
						wrfprintf(stderr, "Warning: End of Base85 data reached unexpectedly\n");
					else
						wrfprintf(stderr, "Warning: Invalid Base85 data\n");
					// The rest of this row and every later row are zeroed
					memset(&array[y][x], 0, (size_t)(values_per_row - x) * sizeof(float));
					// Each later row is cleared through its own pointer, so the rows need not lie
					// in one block.
					for (int yy = y + 1; yy < rows; yy++)
						memset(array[yy], 0, (size_t)values_per_row * sizeof(float));
					return decoded;
				}
				w += (c - B85_ZERO) * place[k];
			}
			memcpy(&array[y][x], &w, sizeof w);
			p += 5;
			decoded++;
		}
	return decoded;
}
