/* What one PIN pad exchange gives back and how much it carries: the status values and the longest
 * command and answer. Plain values with no declarations, valid C and C++; <pdvkit/pinpad.h> and
 * <pdvkit/pad_handle.h> include it. */
#ifndef PDVKIT_PAD_STATUS_H_
#define PDVKIT_PAD_STATUS_H_

/* PIN pad status values, returned unchanged by VerifoneComando and pdvkit_pad_command. This is
 * their one definition: the C++ names ppOk, ppCancelled, ppWriteFailed, ppNoAnswer and
 * ppNakReceived take their values from these.
 *   PDVKIT_PP_OK            the exchange succeeded
 *   PDVKIT_PP_WRITE_FAILED  the packet was not written to the line completely (or was refused
 *                           unwritten)
 *   PDVKIT_PP_NO_ANSWER     no acceptable answer: silence, a byte that was neither ACK nor NAK,
 *                           or no good answer packet
 *   PDVKIT_PP_NAK_RECEIVED  the pad refused the packet with NAK
 *   PDVKIT_PP_CANCELLED     the exchange was cancelled (pdvkit_pad_cancel, pdvkit_cancel_current)
 *                           before it had its answer */
#define PDVKIT_PP_OK 0x0000u
#define PDVKIT_PP_CANCELLED 0x3010u
#define PDVKIT_PP_WRITE_FAILED 0x3008u
#define PDVKIT_PP_NO_ANSWER 0x3009u
#define PDVKIT_PP_NAK_RECEIVED 0x3201u

/* The longest command an exchange sends and the longest answer it gives, in characters, the NUL
 * not counted. A longer command is refused unsent (PDVKIT_PP_WRITE_FAILED); an answer buffer
 * holds PDVKIT_PP_ANSWER_MAX + 1 bytes, the answer and its NUL. */
#define PDVKIT_PP_COMMAND_MAX 509
#define PDVKIT_PP_ANSWER_MAX 254

#endif /* PDVKIT_PAD_STATUS_H_ */
