// The audio bus: sources registered on one device, each adding its part of every buffer on a clock of its own, and
// switched off when they stop re-registering within their time-out.
#include <cstdlib>
#include <cstring>

#include "app/engine/audio_out.h"
#include "vantorlib/core/log.h"
#include "vantorlib/core/msg_ring.h"
#include "vantorlib/core/timing.h"

// Mixes registered sources into one float buffer, with an array of sources that registration,
// removal and the audio callback share under one mutex. Registering stamps a source with the
// current time; the callback compares that stamp with the source's time-out, then passes it the
// buffer and a play time that advances by one buffer duration. Source callbacks run with the bus
// mutex held, and a NULL buffer tells them that they were switched off or removed. Registering
// sets up an uninitialised bus itself, while the callback leaves such a bus silent.
void audiosys_state_init(audiosys_t *bus, double rate, int buffer_len)
{
	if (bus == NULL) return;
	if (!bus->mutex_ready)
	{
		vn_mutex_init(&bus->bus_mutex);
		bus->mutex_ready = 1;
	}
	vn_mutex_lock(&bus->bus_mutex);
	bus->sample_rate = rate > 0. ? rate : 44100.;
	bus->buffer_len = buffer_len > 0 ? buffer_len : 1;
	bus->buffer_duration = bus->buffer_len / bus->sample_rate;
	bus->sample_duration = 1. / bus->sample_rate;
	vn_mutex_unlock(&bus->bus_mutex);
}

void audiosys_state_free(audiosys_t *bus)
{
	if (bus == NULL || !bus->mutex_ready) return;
	vn_mutex_lock(&bus->bus_mutex);
	for (int i = 0; i < bus->bus_count; i++) vn_mutex_destroy_free(&bus->bus[i].mutex);
	free(bus->bus);
	bus->bus = NULL;
	bus->bus_count = bus->bus_as = 0;
	vn_mutex_unlock(&bus->bus_mutex);
	vn_mutex_destroy(&bus->bus_mutex);
	// Clears mutex_ready too, so a second call returns at once and a later init makes a new mutex.
	memset((void *)bus, 0, sizeof(*bus));
	msg_ring_drain(); // what its callback had to say
}

void audiosys_callback(void *userdata, uint8_t *stream, int len)
{
	if (stream == NULL || len <= 0) return;
	// Sources add to the buffer, so it has to start as silence, which is also what a bus not set
	// up plays.
	memset(stream, 0, (size_t)len);
	audiosys_t *bus = (audiosys_t *)userdata;
	if (bus == NULL || !bus->mutex_ready) return;
	const double now = get_time_hr();
	float *buf = (float *)stream;

	vn_mutex_lock(&bus->bus_mutex);
	const double d = bus->buffer_duration;
	for (int i = 0; i < bus->bus_count; i++)
	{
		audiosys_bus_t *e = &bus->bus[i];
		if (!e->on || e->callback == NULL) continue;
		// Kept apart from the entry: a callback may move the array or change the slot, and the key
		// tells whether it is still the same source.
		void *key = e->key;
		const double elapsed = now - e->last_registration;
		if (elapsed > e->timeout)
		{
			e->on = 0;
			e->callback(NULL, bus, i, key, elapsed, d);
			e = &bus->bus[i]; // the callback may have registered (and grown the array)
			if (!e->on || e->key != key) continue;
		}

		vn_mutex_t *m = e->mutex;
		if (m) vn_mutex_lock(m);
		double p = e->play_time;
		// Restarts the clock on the first buffer, or when the registration is over two buffers
		// ahead. With d = 0.02, p = 10.00 and a registration at 10.05 (past 10.04), p becomes
		// 10.03.
		if (p == 0. || e->last_registration > p + 2. * d)
		{
			if (p > 0.)
				msg_ring_printf(stdout, "audiosys_callback() resync: was off by %.5f sec\n",
				                p + d - e->last_registration);
			p = e->last_registration - d;
		}
		e->callback(buf, bus, i, key, p, d);
		e = &bus->bus[i];
		if (e->key == key) e->play_time = p + d;
		if (m) vn_mutex_unlock(m);
	}
	vn_mutex_unlock(&bus->bus_mutex);
}

int audiosys_bus_register_on(audiosys_t *bus, audiosys_callback_t callback, void *key, int use_mutex, double timeout)
{
	if (bus == NULL || key == NULL || callback == NULL) return -1;
	if (!bus->mutex_ready) audiosys_state_init(bus, 44100., 1024);
	const double now = get_time_hr();
	int index = -1;

	vn_mutex_lock(&bus->bus_mutex);
	for (int i = 0; i < bus->bus_count; i++)
		if (bus->bus[i].key == key)
		{
			// registering again keeps the source alive
			bus->bus[i].on = 1;
			bus->bus[i].last_registration = now;
			index = i;
			break;
		}
	if (index < 0)
	{
		// Room grows 4, 8, 16; on failure the old array stays in use.
		if (bus->bus_count >= bus->bus_as)
		{
			const int as = bus->bus_as > 0 ? bus->bus_as * 2 : 4;
			audiosys_bus_t *a = (audiosys_bus_t *)realloc(bus->bus, (size_t)as * sizeof(audiosys_bus_t));
			if (a == NULL)
			{
				vn_mutex_unlock(&bus->bus_mutex);
				wrfprintf(stderr, "In audiosys_bus_register(): realloc() failed for %d entries\n", as);
				return -1;
			}
			memset((void *)&a[bus->bus_as], 0, (size_t)(as - bus->bus_as) * sizeof(audiosys_bus_t));
			bus->bus = a;
			bus->bus_as = as;
		}
		audiosys_bus_t *e = &bus->bus[bus->bus_count];
		memset((void *)e, 0, sizeof(*e));
		e->on = 1;
		e->callback = callback;
		e->key = key;
		e->use_mutex = use_mutex != 0;
		if (use_mutex) e->mutex = vn_mutex_init_alloc();
		e->timeout = timeout == 0. ? 2.0 : timeout;
		e->last_registration = now;
		index = bus->bus_count++;
	}
	vn_mutex_unlock(&bus->bus_mutex);
	return index;
}

void audiosys_bus_unregister_on(audiosys_t *bus, void *key)
{
	if (bus == NULL || key == NULL || !bus->mutex_ready) return;
	vn_mutex_lock(&bus->bus_mutex);
	for (int i = 0; i < bus->bus_count; i++)
	{
		audiosys_bus_t *e = &bus->bus[i];
		if (e->key != key) continue;
		vn_mutex_destroy_free(&e->mutex);
		audiosys_callback_t cb = e->callback;
		// Index -1 marks a removal; a time-out passes the source's real index.
		if (cb) cb(NULL, bus, -1, key, 0., bus->buffer_duration);
		e = &bus->bus[i];
		memset((void *)e, 0, sizeof(*e));
		// A slot before the last stays as a zeroed gap, so the other sources keep their indices.
		if (i == bus->bus_count - 1) bus->bus_count--;
		break;
	}
	vn_mutex_unlock(&bus->bus_mutex);
}

// audiosys is thread-local: this registers on the calling thread's own bus.
int audiosys_bus_register(audiosys_callback_t callback, void *key, int use_mutex, double timeout)
{
	return audiosys_bus_register_on(&audiosys, callback, key, use_mutex, timeout);
}

void audiosys_bus_unregister(void *key) { audiosys_bus_unregister_on(&audiosys, key); }
