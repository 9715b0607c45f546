/* A Modbus TCP server made of libmodbus, for tests of the panel against a
 * peer written elsewhere: holding registers filled from an image file (one
 * "register value" pair a line), one connection at a time, served on a
 * free loopback port.  Prints "PORT n", then "WRITE function first v1 v2
 * ... time" for each write it takes.  Ends when it is terminated.
 * A second argument stages a fault: "reset" or "close" a device that
 * drops every connection at accept ("reset" resets it, no lingering: RST;
 * "close" closes it), printing "ACCEPT" for each connection so dropped; a
 * number, DELAY_MS, a device that takes that long over each reply (behind
 * a slow link, serving one request at a time). */

#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

enum { REGISTERS = 1100 };

static void print_time(void)
{
    struct timeval tv;
    struct tm local;
    char text[32];
    gettimeofday(&tv, NULL);
    localtime_r(&tv.tv_sec, &local);
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    printf(" %s.%03ld\n", text, (long)(tv.tv_usec / 1000));
}

/* The write a request carries, printed as taken (header of 7 bytes). */
static void print_write(const uint8_t *q, int length)
{
    const int function = q[7];
    const int first = (q[8] << 8) | q[9];
    if (function == 6 && length >= 12) {
        printf("WRITE 6 %d %d", first, (q[10] << 8) | q[11]);
    } else if (function == 16 && length >= 13) {
        const int count = (q[10] << 8) | q[11];
        printf("WRITE 16 %d", first);
        for (int i = 0; i < count && 13 + 2 * i + 1 < length; ++i)
            printf(" %d", (q[13 + 2 * i] << 8) | q[14 + 2 * i]);
    } else {
        return;
    }
    print_time();
    fflush(stdout);
}

int main(int argc, char **argv)
{
    const char *fault = argc == 3 ? argv[2] : "";
    const int dropping = strcmp(fault, "reset") == 0 || strcmp(fault, "close") == 0;
    const char *drop = dropping ? fault : "";
    char *end = NULL;
    const long delay_ms = argc == 3 && !dropping ? strtol(fault, &end, 10) : 0;
    if ((argc != 2 && argc != 3) || (end && (*end != '\0' || end == fault || delay_ms < 0))) {
        fprintf(stderr, "usage: %s IMAGE [reset|close|DELAY_MS]\n", argv[0]);
        return 2;
    }
    modbus_mapping_t *map = modbus_mapping_new(0, 0, REGISTERS, 0);
    FILE *image = fopen(argv[1], "r");
    if (!map || !image) {
        perror("libmodbusserver");
        return 1;
    }
    int reg, value;
    while (fscanf(image, "%d %d", &reg, &value) == 2)
        if (reg >= 0 && reg < REGISTERS)
            map->tab_registers[reg] = (uint16_t)value;
    fclose(image);

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", 0);
    int server = ctx ? modbus_tcp_listen(ctx, 1) : -1;
    struct sockaddr_in bound;
    socklen_t size = sizeof bound;
    if (server < 0 || getsockname(server, (struct sockaddr *)&bound, &size) != 0) {
        fprintf(stderr, "libmodbusserver: %s\n", modbus_strerror(errno));
        return 1;
    }
    printf("PORT %d\n", ntohs(bound.sin_port));
    fflush(stdout);

    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        if (modbus_tcp_accept(ctx, &server) < 0)
            continue;
        if (*drop) {
            if (strcmp(drop, "reset") == 0) {
                const struct linger now = {1, 0};
                setsockopt(modbus_get_socket(ctx), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
            close(modbus_get_socket(ctx));
            modbus_set_socket(ctx, -1);
            printf("ACCEPT\n");
            fflush(stdout);
            continue;
        }
        for (;;) {
            const int length = modbus_receive(ctx, query);
            if (length == 0)
                continue; /* not for this server */
            if (length < 0)
                break;    /* the client went away */
            print_write(query, length);
            if (delay_ms > 0) {
                const struct timespec wait = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
                nanosleep(&wait, NULL);
            }
            modbus_reply(ctx, query, length, map);
        }
        close(modbus_get_socket(ctx));
        modbus_set_socket(ctx, -1);
    }
}
