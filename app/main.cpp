/*
 * Hands the command line to the tool and returns its result as the process exit code.
 */
#include "CardPrepTool.h"

int main(int argc, char** argv) {
  CardPrepTool tool(argc, argv);
  return tool.Run();
}
