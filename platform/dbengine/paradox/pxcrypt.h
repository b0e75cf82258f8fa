#pragma once
// The block cipher and password checksum exported by libpx (not declared in its public header).
// On amd64 'unsigned long' is 64 bits; narrower declarations would corrupt the arguments.

extern "C" {
void px_encrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                         unsigned long blocksize, unsigned long blockno);
void px_decrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                         unsigned long blocksize, unsigned long blockno);
void px_encrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                         unsigned long blocksize);
void px_decrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                         unsigned long blocksize);
long px_passwd_checksum(const char* aPsw);
}
