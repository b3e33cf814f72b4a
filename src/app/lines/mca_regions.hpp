#pragma once

// Marks for bench/mca.sh (internal to the formatter). They stand at the top and the bottom of
// the body of the formatter's two hot loops: the one that makes a word's tails (a region named
// "word"), and each run writer's loop over a block of lines ("block-L-N": lines of L bytes, N of
// them an iteration). Compiled with -DPRIMELIST_MCA_REGIONS, they become the comments by which
// llvm-mca finds each region in the assembly and estimates it as a loop on the processor models
// it knows. In every other build they are nothing.

#ifdef PRIMELIST_MCA_REGIONS
// A '#' that starts a line is a comment to every assembler here, 64-bit ARM's too, and the
// only spelling by which LLVM 14's llvm-mca finds a region there: it reads "// LLVM-MCA-BEGIN"
// as the text "/ LLVM-MCA-BEGIN", and takes the whole file for one region. On 32-bit ARM, which
// bench/mca.sh does not estimate, the marks stay "//".
#if defined(__arm__)
#define PRIMELIST_MCA_COMMENT "//"
#else
#define PRIMELIST_MCA_COMMENT "#"
#endif
#define PRIMELIST_MCA_WORD_BEGIN() asm volatile(PRIMELIST_MCA_COMMENT " LLVM-MCA-BEGIN word")
#define PRIMELIST_MCA_WORD_END() asm volatile(PRIMELIST_MCA_COMMENT " LLVM-MCA-END word")
// %c prints a constant operand bare: the region's name takes the line size and the block's lines.
#define PRIMELIST_MCA_BLOCK_BEGIN(line_size, lines) \
  asm volatile(PRIMELIST_MCA_COMMENT " LLVM-MCA-BEGIN block-%c0-%c1" ::"i"(line_size), "i"(lines))
#define PRIMELIST_MCA_BLOCK_END(line_size, lines) \
  asm volatile(PRIMELIST_MCA_COMMENT " LLVM-MCA-END block-%c0-%c1" ::"i"(line_size), "i"(lines))
#else
#define PRIMELIST_MCA_WORD_BEGIN()
#define PRIMELIST_MCA_WORD_END()
#define PRIMELIST_MCA_BLOCK_BEGIN(line_size, lines)
#define PRIMELIST_MCA_BLOCK_END(line_size, lines)
#endif
