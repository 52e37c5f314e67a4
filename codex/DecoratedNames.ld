/* The one export that keeps its decorated name. */
"_GetMD5FileOld@8" = GetMD5FileOld;
