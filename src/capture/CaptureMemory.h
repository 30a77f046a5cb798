#pragma once
// How capture keeps its memory down between files. The large transient
// buffers of a capture step (a full-size decode, the label detector's
// activations, a text-recognition page) would otherwise stay with the
// allocator: it keeps freed memory in per-thread pools for reuse and, after
// the first large buffer was freed, serves later ones from those pools too,
// so every capture thread would keep its own peak for the whole scan.
namespace qm::CaptureMemory {

// Buffers of a few megabytes and more are mapped on their own, and so go
// back to the system as soon as they are freed. Set once, on first use.
void mapLargeBuffers();

// Hands what the thread pools hold free back to the system. It walks every
// pool and costs the next step its pages again, so it follows only the rare
// full-size decodes, not each label run or text reading.
void giveBack();

} // namespace qm::CaptureMemory
