/*
 * Tears down a connection attempt, TLS before socket.
 */
#include "net/connect_job.h"

void connect_job_free(connect_job* job) {
    if (job == nullptr) return;
    sock_connector_abandon(job->connector);
    tls_close(job->tls);
    // On success, finish() has already left -1.
    if (job->fd >= 0) sock_close(job->fd);
    delete job;
}
