// The draw queue's OpenCL kernels: one work item per pixel walks its sector's entry list in queue order,
// accumulates linear RGBA and writes it as dithered sRGB. The entry types, blend modes and layouts come first,
// from drawq_types.h.

#define DQ_REACH 2.96f

float erf_fast(float x)
{
	const float a = fabs(x);
	const float y = 1.f - native_exp(((-0.06388f * a - 0.66186f) * a - 1.123613f) * a);
	return copysign(y, x);
}

float gauss(float x) { return native_exp(-x * x); }

int as_int_at(global const float *df, int i) { return as_int(df[i]); }

// ---- Polygons ----

float expf_approx_for_acute_integral(float v)
{
	if (v < -2.93f) return (((0.00114811f * v + 0.02122094f) * v + 0.15357232f) * v + 0.5222234f) * v + 0.7142764f;
	return (((0.00390672f * v + 0.05290861f) * v + 0.29126263f) * v + 0.79052234f) * v + 0.9120924f;
}

float erf_right_triangle_acute_integral(float x, float s)
{
	const float x2 = x * x, s2 = s * s;
	float v = (-1.6663128e-05f * s2 + 5.104393e-06f) * x2 + 0.0005496131f * s2 - 5.30433e-05f;
	v = v * x2 + (0.0001584783f * s2 - 0.00741157237f) * s2 - 0.0018265954f;
	v = v * x2 + (-0.003881739f * s2 + 0.0523013844f) * s2 + 0.04582956f;
	v = v * x2 + ((-0.00368418f * s2 + 0.03692744f) * s2 - 0.1996548f) * s2 - 0.50360028f;
	v = v * x2 + ((-0.0012717f * s2 - 0.0101518f) * s2 + 0.0109084f) * s2 - 1.836892f;
	return x2 * s * expf_approx_for_acute_integral(v);
}

float calc_right_triangle_pixel_weight(float2 p)
{
	float x = p.x, y = p.y;
	const int swapped = fabs(y) > fabs(x);
	if (swapped)
	{
		const float t = x;
		x = y;
		y = t;
	}
	const float slope = clamp(fabs(x) < 1e-5f ? 0.f : y / x, -1.f, 1.f);
	const float xc = clamp(x, -3.f, 3.f);
	const float acute = erf_right_triangle_acute_integral(xc, slope);
	if (!swapped) return copysign(fabs(acute), slope);
	return copysign(fabs(0.25f * erf_fast(xc) * erf_fast(y) - acute), slope);
}

float calc_subtriangle_pixel_weight(float2 a, float2 b)
{
	const float2 d = b - a;
	if (d.x == 0.f && d.y == 0.f) return 0.f;
	const float2 u = d * native_rsqrt(d.x * d.x + d.y * d.y);
	const float h = u.x * a.y - u.y * a.x, pa = u.x * a.x + u.y * a.y, pb = u.x * b.x + u.y * b.y;
	return calc_right_triangle_pixel_weight((float2)(h, pb)) - calc_right_triangle_pixel_weight((float2)(h, pa));
}

float polygon_weight(global const float *df, int n, float2 pf)
{
	const float rad = df[DQP_POLY_RAD];
	float w = 0.f;
	float2 prev = ((float2)(df[DQP_POLY_X0 + 2 * (n - 1)], df[DQP_POLY_X0 + 2 * (n - 1) + 1]) - pf) * rad;
	for (int k = 0; k < n; k++)
	{
		const float2 cur = ((float2)(df[DQP_POLY_X0 + 2 * k], df[DQP_POLY_X0 + 2 * k + 1]) - pf) * rad;
		w += calc_subtriangle_pixel_weight(prev, cur);
		prev = cur;
	}
	return w;
}

// ---- Colour ----

float lsrgb(float x)
{
	x = clamp(x, 0.f, 1.f);
	if (x <= 0.0031308f) return 12.92f * x;
	const float s = native_sqrt(x);
	return ((((0.455f * s - 1.48f) * s + 1.92137f) * s - 1.373254f) * s + 1.51733216f) * s - 0.0404733783f;
}

float slrgb(float s)
{
	if (s <= 0.04045f) return s / 12.92f;
	return ((((0.05757f * s - 0.2357f) * s + 0.60668f) * s + 0.540468f) * s + 0.0299805f) * s + 0.001010107f;
}

// CIE lightness / 100 and its inverse
float lightness(float t)
{
	t = t > 0.00885645f ? cbrt(t) : t * (841.f / 108.f) + 4.f / 29.f;
	return 1.16f * t - 0.16f;
}

float lightness_inv(float l)
{
	const float t = (l + 0.16f) / 1.16f;
	return t > 6.f / 29.f ? t * t * t : (t - 4.f / 29.f) * (108.f / 841.f);
}

float4 luma_compress(float4 pv, float level)
{
	const float grey = 0.16f * pv.x + 0.73f * pv.y + 0.11f * pv.z;
	if (grey == 0.f) return pv;
	const float pl = lightness(level);
	const float grey1 = lightness_inv(lightness(grey) + pl) - level;
	const float white1 = lightness_inv(1.f + pl) - level;
	return pv * ((grey1 / grey) / white1);
}

float rec709_to_linear(float x) { return x <= 0.08125635f ? x / 4.5f : pow((x + 0.09929682f) / 1.0992968f, 1.f / 0.45f); }

uint rand_xsm32(uint x)
{
	x ^= x >> 16;
	x *= 0x21F0AAADu;
	x ^= x >> 15;
	x *= 0x735A2D97u;
	x ^= x >> 15;
	return x;
}

float3 dither_srgb(float4 pv, uint seed)
{
	const float d = 0.70710678f / 255.f, t0 = 0.3f * d, t1 = 0.9f * d;
	float3 ps = (float3)(lsrgb(pv.x), lsrgb(pv.y), lsrgb(pv.z));
	const uint n = rand_xsm32(seed);
	const float r = (float)n * 2.3283064e-10f;
	const float u = r / 255.f - 0.5f / 255.f;
	const float rp = (r - 0.5f) * 1.9999999f;
	const float gn = copysign(0.88622693f * native_sqrt(-native_log(1.f - rp * rp)), rp) * d;
	const float3 mix = clamp((ps - t0) / (t1 - t0), 0.f, 1.f);
	return clamp(ps + u + (gn - u) * mix, 0.f, 1.f);
}

// ---- Images ----

float4 read_pixel(global const uchar *im, int fmt, int w, int h, int x, int y)
{
	if (x < 0 || y < 0 || x >= w || y >= h) return (float4)(0.f);
	const int i = y * w + x;
	switch (fmt)
	{
	case 0:
		return vload4(i, (global const float *)im);
	case 1:
	{
		const uint v = ((global const uint *)im)[i];
		const float r = (float)(v & 1023), g = (float)((v >> 10) & 4095), b = (float)(v >> 22);
		return (float4)(r * r / (1023.f * 1023.f), g * g / (4092.f * 4092.f), b * b / (1023.f * 1023.f), 1.f);
	}
	case 2:
	{
		const uint v = ((global const uint *)im)[i];
		return (float4)(slrgb((v & 255) / 255.f), slrgb(((v >> 8) & 255) / 255.f), slrgb(((v >> 16) & 255) / 255.f),
		                1.f);
	}
	case 3:
	{
		const ushort4 v = vload4(i, (global const ushort *)im);
		return (float4)(v.x * (1.f / 32768.f), v.y * (1.f / 32768.f), v.z * (1.f / 32768.f), 1.f);
	}
	case 10:
	case 11:
	case 12:
	case 15:
	{
		const int c = (y / 2) * (w / 2) + x / 2, plane = (w * h) / 4;
		float Y, U, V;
		if (fmt == 10 || fmt == 15)
			Y = im[i], U = im[w * h + c], V = im[w * h + plane + c];
		else
		{
			global const ushort *s = (global const ushort *)im;
			const float k = fmt == 11 ? 0.25f : 0.0625f;
			Y = s[i] * k, U = s[w * h + c] * k, V = s[w * h + plane + c] * k;
		}
		float3 rgb;
		if (fmt == 15)
		{
			const float u = U - 128.f, v = V - 128.f;
			rgb = (float3)(Y + 1.596f * v, Y - 0.813f * v - 0.391f * u, Y + 2.018f * u) / 255.f;
			return (float4)(slrgb(rgb.x), slrgb(rgb.y), slrgb(rgb.z), 1.f);
		}
		const float yp = (Y / 255.f - 16.f / 255.f) * (255.f / 219.f), u = U / 255.f - 128.f / 255.f,
		            v = V / 255.f - 128.f / 255.f;
		rgb = (float3)(yp + 1.7927f * v, yp - 0.2132f * u - 0.5329f * v, yp + 2.1124f * u);
		return (float4)(rec709_to_linear(rgb.x), rec709_to_linear(rgb.y), rec709_to_linear(rgb.z), 1.f);
	}
	case 20:
	{
		// 8 x 8 blocks of 240 bits from bit 64, odd block rows shifted left by half a block
		const int br = y >> 3, ne = (w + 7) / 8, no = (w + 11) / 8;
		const int xs = (br & 1) ? x + 4 : x;
		const int block = (br / 2) * (ne + no) + ((br & 1) ? ne : 0) + xs / 8;
		const ulong base = 64 + (ulong)block * 240;
		uint v[7];
		for (int k = 0; k < 7; k++)
		{
			const ulong bit = base + (k < 6 ? (ulong)k * 8 : 48 + (ulong)(((y & 7) * 8 + (xs & 7)) * 3));
			const int nb = k < 6 ? 8 : 3;
			uint r = 0;
			for (int b = 0; b < nb; b++)
			{
				const ulong at = bit + b;
				r = (r << 1) | ((im[at >> 3] >> (7 - (at & 7))) & 1);
			}
			v[k] = r;
		}
		const float t = v[6] / 7.f;
		float3 c = (float3)(v[0], v[1], v[2]) + ((float3)(v[3], v[4], v[5]) - (float3)(v[0], v[1], v[2])) * t;
		c /= 255.f;
		return (float4)(lightness_inv(c.x), lightness_inv(c.y), lightness_inv(c.z), 1.f);
	}
	case 31:
	case 41:
		return (float4)(((global const float *)im)[i], 0.f, 0.f, 1.f);
	case 32:
		return (float4)(vload2(i, (global const float *)im), 0.f, 1.f);
	case 33:
		return (float4)(vload3(i, (global const float *)im), 1.f);
	case 42:
	case 43:
	{
		global const float *f = (global const float *)im;
		const int n = w * h;
		return (float4)(f[i], f[n + i], fmt == 43 ? f[2 * n + i] : 0.f, 1.f);
	}
	default:
		return (float4)(0.f);
	}
}

global const uchar *blit_image(global const uchar *data, global const float *df)
{
	const ulong off = (ulong)(uint)as_int_at(df, DQP_BLIT_OFFSET_LO) | ((ulong)(uint)as_int_at(df, DQP_BLIT_OFFSET_HI) << 32);
	return data + off;
}

float4 filter_flattop(global const uchar *im, int fmt, int w, int h, float2 q, float2 s, float2 slope)
{
	const float2 knee = 0.5f - fabs(fmod(s, 1.f) - 0.5f);
	const int ia = max(0, (int)ceil(q.x - s.x)), ib = min(w - 1, (int)floor(q.x + s.x));
	const int ja = max(0, (int)ceil(q.y - s.y)), jb = min(h - 1, (int)floor(q.y + s.y));
	float4 sum = (float4)(0.f);
	for (int j = ja; j <= jb; j++)
	{
		const float wy = slope.y * (fmax(fabs(q.y - j), knee.y) - s.y);
		for (int i = ia; i <= ib; i++)
			sum += read_pixel(im, fmt, w, h, i, j) * (slope.x * (fmax(fabs(q.x - i), knee.x) - s.x) * wy);
	}
	return sum;
}

float4 filter_aanearest(global const uchar *im, int fmt, int w, int h, float2 q, float2 s)
{
	const float2 f = floor(q);
	const int x = (int)f.x, y = (int)f.y;
	const float2 wt = clamp((0.5f - fabs(q - f)) / s + 0.5f, 0.f, 1.f);
	float4 v = read_pixel(im, fmt, w, h, x, y) * (wt.x * wt.y);
	if (wt.x * wt.y < 1.f)
	{
		v += read_pixel(im, fmt, w, h, x, y + 1) * (wt.x * (1.f - wt.y));
		v += read_pixel(im, fmt, w, h, x + 1, y) * ((1.f - wt.x) * wt.y);
		v += read_pixel(im, fmt, w, h, x + 1, y + 1) * ((1.f - wt.x) * (1.f - wt.y));
	}
	return v;
}

// ---- Entries ----

float4 bracket_blend(float4 bg, float4 fg, int mode)
{
	switch (mode)
	{
	case DQB_ADD:
		return bg + fg;
	case DQB_SUB:
		return bg - fg;
	case DQB_MUL:
		return bg * fg;
	case DQB_DIV:
		return bg / fg;
	case DQB_BLEND:
		return fg * fg.w + bg * (1.f - fg.w);
	case DQB_SOLID:
		return fg;
	default:
		return bg;
	}
}

float rect_cover(global const float *df, float2 pf)
{
	const float rad = df[DQP_RECT_RAD];
	const float2 d0 = (pf - (float2)(df[DQP_RECT_X0], df[DQP_RECT_Y0])) * rad;
	const float2 d1 = (pf - (float2)(df[DQP_RECT_X1], df[DQP_RECT_Y1])) * rad;
	return (erf_fast(d0.x) - erf_fast(d1.x)) * (erf_fast(d0.y) - erf_fast(d1.y)) * 0.25f;
}

float4 draw_queue_pixel(global const uchar *data, ulong dq_off, ulong pos_off, ulong list_off, int sector_w,
                        int sector_size, int2 p, int gw)
{
	global const float *df = (global const float *)(data + dq_off);
	global const int *di = (global const int *)(data + dq_off);
	global const int *poslist = (global const int *)(data + pos_off);
	global const int *entrylist = (global const int *)(data + list_off);
	const float2 pf = (float2)((float)p.x, (float)p.y);

	const int start = poslist[(p.y >> sector_size) * sector_w + (p.x >> sector_size)];
	float4 pv = (float4)(0.f), stack[4];
	int depth = 0;
	if (start < 0) return pv;

	const int count = entrylist[start];
	for (int e = 0; e < count; e++)
	{
		const int q = entrylist[start + 1 + e];
		global const float *a = &df[q + 1];
		switch (di[q])
		{
		case DQT_BRACKET_OPEN:
			if (depth < 4) stack[depth] = pv;
			depth++;
			pv = (float4)(0.f);
			break;
		case DQT_BRACKET_CLOSE:
			if (depth > 0)
			{
				depth--;
				if (depth < 4) pv = bracket_blend(stack[depth], pv, as_int_at(a, DQP_BLEND));
			}
			break;
		case DQT_LINE_THIN_ADD:
		{
			const float c = a[DQP_LINE_COS], s = a[DQP_LINE_SIN];
			const float2 rp = (float2)(pf.x * c - pf.y * s, pf.x * s + pf.y * c);
			const float w = (erf_fast(rp.x - a[DQP_LINE_R1X]) - erf_fast(rp.x - a[DQP_LINE_R2X])) * 0.5f *
			                gauss(rp.y - a[DQP_LINE_R1Y]);
			pv += w * (float4)(a[DQP_LINE_R], a[DQP_LINE_G], a[DQP_LINE_B], a[DQP_LINE_A]);
			break;
		}
		case DQT_POINT_ADD:
			pv += gauss(distance(pf, (float2)(a[DQP_POINT_X], a[DQP_POINT_Y])) * a[DQP_POINT_RAD]) *
			      (float4)(a[DQP_POINT_R], a[DQP_POINT_G], a[DQP_POINT_B], 1.f);
			break;
		case DQT_RECT_FULL:
			pv += rect_cover(a, pf) * (float4)(a[DQP_RECT_R], a[DQP_RECT_G], a[DQP_RECT_B], 1.f);
			break;
		case DQT_RECT_BLACK:
			pv *= 1.f - rect_cover(a, pf) * a[DQP_RECT_INTENSITY];
			break;
		case DQT_RECT_BLACK_INV:
			pv *= rect_cover(a, pf) * a[DQP_RECT_INTENSITY] + (1.f - a[DQP_RECT_INTENSITY]);
			break;
		case DQT_PLAIN_FILL:
			pv += (float4)(a[DQP_FILL_R], a[DQP_FILL_G], a[DQP_FILL_B], 1.f);
			break;
		case DQT_TRIANGLE:
		case DQT_TETRAGON:
			pv += polygon_weight(a, di[q] == DQT_TRIANGLE ? 3 : 4, pf) *
			      (float4)(a[DQP_POLY_R], a[DQP_POLY_G], a[DQP_POLY_B], 1.f);
			break;
		case DQT_GAIN:
			pv *= a[DQP_EFFECT_VALUE];
			break;
		case DQT_GAIN_PARAB:
			pv = 1.f - pow(1.f - fmin(pv, 1.f), a[DQP_EFFECT_VALUE]);
			break;
		case DQT_LUMA_COMPRESS:
			pv = luma_compress(pv, a[DQP_EFFECT_VALUE]);
			break;
		case DQT_COL_MATRIX:
			pv = (float4)(a[0] * pv.x + a[3] * pv.y + a[6] * pv.z, a[1] * pv.x + a[4] * pv.y + a[7] * pv.z,
			              a[2] * pv.x + a[5] * pv.y + a[8] * pv.z, pv.w);
			break;
		case DQT_CLIP:
			pv = fmin(pv, a[DQP_EFFECT_VALUE]);
			break;
		case DQT_CLAMP:
			pv = clamp(pv, 0.f, 1.f);
			break;
		case DQT_GAMMA_BANDAID:
		{
			const float g = a[DQP_EFFECT_VALUE];
			pv = (float4)(slrgb(pow(pv.x, g)), slrgb(pow(pv.y, g)), slrgb(pow(pv.z, g)), pv.w);
			break;
		}
		case DQT_CIRCLE_FULL:
		case DQT_CIRCLE_BLACK:
		case DQT_CIRCLE_HOLLOW:
		{
			const float dc = distance(pf, (float2)(a[DQP_CIRCLE_X], a[DQP_CIRCLE_Y]));
			const float R = a[DQP_CIRCLE_CIRCRAD], rad = a[DQP_CIRCLE_RAD];
			const float dn = (R - dc) * rad, dfar = -(R + dc) * rad;
			if (di[q] == DQT_CIRCLE_HOLLOW)
				pv += (gauss(dn) + gauss(dfar)) *
				      (float4)(a[DQP_CIRCLE_R], a[DQP_CIRCLE_G], a[DQP_CIRCLE_B], 1.f);
			else if (di[q] == DQT_CIRCLE_FULL)
				pv += (erf_fast(dn) - erf_fast(dfar)) * 0.5f *
				      (float4)(a[DQP_CIRCLE_R], a[DQP_CIRCLE_G], a[DQP_CIRCLE_B], 1.f);
			else
				pv *= 1.f - (erf_fast(dn) - erf_fast(dfar)) * 0.5f * a[DQP_CIRCLE_INTENSITY];
			break;
		}
		case DQT_BLIT_FLATTOP:
		case DQT_BLIT_AANEAREST:
		{
			global const uchar *im = blit_image(data, a);
			const int w = as_int_at(a, DQP_BLIT_W), h = as_int_at(a, DQP_BLIT_H), fmt = as_int_at(a, DQP_BLIT_FORMAT);
			const float2 sc = (float2)(a[DQP_BLIT_SX], a[DQP_BLIT_SY]);
			const float2 qs = sc * (pf + (float2)(a[DQP_BLIT_PX], a[DQP_BLIT_PY]));
			if (di[q] == DQT_BLIT_FLATTOP)
				pv += filter_flattop(im, fmt, w, h, qs, fmax(1.f, sc), (float2)(a[DQP_BLIT_SLOPE_X], a[DQP_BLIT_SLOPE_Y]));
			else
				pv += filter_aanearest(im, fmt, w, h, qs, sc);
			break;
		}
		case DQT_BLIT_FLATTOP_ROT:
		case DQT_BLIT_AANEAREST_ROT:
		{
			global const uchar *im = blit_image(data, a);
			const int w = as_int_at(a, DQP_BLIT_W), h = as_int_at(a, DQP_BLIT_H), fmt = as_int_at(a, DQP_BLITR_FORMAT);
			const int ft = di[q] == DQT_BLIT_FLATTOP_ROT;
			const float s = a[DQP_BLITR_S];
			const float c = a[ft ? DQP_BLITR_FT_COS : DQP_BLITR_AA_COS], sn = a[ft ? DQP_BLITR_FT_SIN : DQP_BLITR_AA_SIN];
			const float2 qo = s * (pf + (float2)(a[DQP_BLITR_PX], a[DQP_BLITR_PY]));
			const float2 qs = (float2)(qo.x * c - qo.y * sn, qo.x * sn + qo.y * c);
			if (ft)
				pv += filter_flattop(im, fmt, w, h, qs, (float2)(fmax(1.f, s)), (float2)(a[DQP_BLITR_FT_SLOPE]));
			else
				pv += filter_aanearest(im, fmt, w, h, qs, (float2)(s));
			break;
		}
		case DQT_TEST1:
			pv = (float4)(-(pf.x - gw / 2) / (0.1f * gw));
			break;
		default:
			break;
		}
	}
	return pv;
}

kernel void draw_queue_srgb_kernel(ulong dq_off, ulong pos_off, ulong list_off, global const uchar *data,
                                   write_only image2d_t out, int sector_w, int sector_size, int randseed)
{
	const int2 p = (int2)(get_global_id(0), get_global_id(1));
	if (p.x >= get_image_width(out) || p.y >= get_image_height(out)) return; // the range covers whole sectors
	const int gw = get_global_size(0);
	const float4 pv = draw_queue_pixel(data, dq_off, pos_off, list_off, sector_w, sector_size, p, gw);
	if (pv.x == 0.f && pv.y == 0.f && pv.z == 0.f)
	{
		write_imagef(out, p, (float4)(0.f));
		return;
	}
	write_imagef(out, p, (float4)(dither_srgb(pv, (uint)(randseed + p.y * gw + p.x)), 1.f));
}

// The same into a buffer of w x h pixels, bytes blue, green, red (a black pixel all zero).
kernel void draw_queue_srgb_buf_kernel(ulong dq_off, ulong pos_off, ulong list_off, global const uchar *data,
                                       global uchar *out, int sector_w, int sector_size, int randseed, int w, int h)
{
	const int2 p = (int2)(get_global_id(0), get_global_id(1));
	if (p.x >= w || p.y >= h) return;
	const int gw = get_global_size(0);
	const float4 pv = draw_queue_pixel(data, dq_off, pos_off, list_off, sector_w, sector_size, p, gw);
	global uchar *o = &out[((size_t)p.y * w + p.x) * 4];
	if (pv.x == 0.f && pv.y == 0.f && pv.z == 0.f)
	{
		vstore4((uchar4)(0), 0, o);
		return;
	}
	const float3 s = dither_srgb(pv, (uint)(randseed + p.y * gw + p.x)) * 255.f;
	o[0] = (uchar)s.z;
	o[1] = (uchar)s.y;
	o[2] = (uchar)s.x;
}
